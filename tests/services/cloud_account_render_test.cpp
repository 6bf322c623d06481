#include <gtest/gtest.h>

#include "interface/player_settings.h"
#include "services/cloud_account.h"
#include "tests/interface/game_window_shots.h"

namespace {

class AccountRender : public window_shots::GameWindowShots {};

}  // namespace

TEST_F(AccountRender, ThePanelOverTheSettingsScreen) {
  game::PlayerSettings* settings = game()->settings_menu;
  ASSERT_NE(settings, nullptr);
  settings->toggle();
  game::CloudAccount* account = settings->cloud_account;
  ASSERT_NE(account, nullptr);
  account->open();
  account->display_name_field->set_text("Ranger");
  account->email_field->set_text("ranger@example.com");
  account->password_field->set_text("correct horse battery");
  auto img = shot("account_panel.png", 4);
  const engine::ui::Rect2 p = account->panel->global_rect();
  // Centred on the canvas and wholly on it.
  EXPECT_NEAR(p.position.x + p.size.x * 0.5f, 576.0f, 2.0f);
  EXPECT_GE(p.position.y, 0.0f);
  EXPECT_LE(p.position.y + p.size.y, 648.0f);
  // The almost opaque shade hides the game and the settings screen around it.
  EXPECT_LT(window_shots::luma(at(img, 20.0f, 324.0f)), 0.1f);
  // The two rows of buttons lie inside the panel, each button beside the last.
  for (const char* row : {"SessionRow", "SaveRow"}) {
    auto* r = account->panel->find_child_of<engine::ui::HBoxContainer>(row);
    ASSERT_NE(r, nullptr);
    float last_right = 0.0f;
    for (const auto& child : r->children()) {
      auto* b = dynamic_cast<engine::ui::Button*>(child.get());
      if (!b) continue;
      const engine::ui::Rect2 rect = b->global_rect();
      EXPECT_GE(rect.position.x, p.position.x) << b->name();
      EXPECT_LE(rect.position.x + rect.size.x, p.position.x + p.size.x) << b->name();
      EXPECT_GE(rect.position.x, last_right) << b->name();
      last_right = rect.position.x + rect.size.x;
    }
  }
}

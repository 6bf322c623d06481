#include <gtest/gtest.h>

#include "engine/os/project_settings.h"
#include "services/release_update.h"
#include "tests/interface/game_window_shots.h"

namespace {

class UpdateRender : public window_shots::GameWindowShots {};

}  // namespace

TEST_F(UpdateRender, ThePanelWithAnAvailableReleaseAndTheNotice) {
  auto* u = game()->release_updates;
  ASSERT_NE(u, nullptr);
  u->installed_version = "1.2.0";
  const std::string link = game::UpdateService::website_origin() + "/downloads/vellmora-1.3.0.tar.gz";
  engine::Json releases = engine::Json::array(
      {{{"title", u->app_title}, {"platform", u->platform}, {"version", "1.3.0"}, {"download_url", link}}});
  // The reply as the catalogue request would deliver it.
  u->checking = true;
  u->finish_check(game::CatalogReply{true, 200, engine::write_json(engine::Json{{"releases", releases}})});
  ASSERT_TRUE(u->notice_shown());
  auto notice = shot("update_notice.png", 3);
  // The notice sits near the top centre, above the game, lit like a button.
  const engine::ui::Rect2 n = u->notice->global_rect();
  EXPECT_LT(n.position.y, 60.0f);
  EXPECT_NEAR(n.position.x + n.size.x * 0.5f, 576.0f, 2.0f);

  u->open_updates();
  auto img = shot("update_panel.png", 3);
  const engine::ui::Rect2 p = u->panel->global_rect();
  EXPECT_LE(p.size.x, 620.0f);
  EXPECT_LE(p.size.y, 550.0f);
  EXPECT_NEAR(p.position.x + p.size.x * 0.5f, 576.0f, 2.0f);
  // The shade darkens the game around the panel; the panel's face is its own dark green.
  EXPECT_LT(window_shots::luma(at(img, 20.0f, 324.0f)), 0.35f);
  // Every button lies inside the panel, one under the other.
  float last_bottom = 0.0f;
  for (auto* b : {u->check_button, u->download_button, u->website_button}) {
    const engine::ui::Rect2 r = b->global_rect();
    EXPECT_GE(r.position.x, p.position.x);
    EXPECT_LE(r.position.x + r.size.x, p.position.x + p.size.x);
    EXPECT_GE(r.position.y, last_bottom);
    last_bottom = r.position.y + r.size.y;
  }
  EXPECT_FALSE(u->download_button->is_disabled());
}

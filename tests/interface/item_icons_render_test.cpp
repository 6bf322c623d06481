// The icons as the interface's batch renderer draws them, on a contact sheet kept at
// build/<preset>/render-shots/item_icons.png: every kind, the tiers and the padlocked
// forms at 1:1 on HUD entry boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/image_io.h"
#include "engine/render/png_write.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "tests/interface/ui_shots.h"

namespace icons = game::item_icons;
using engine::Color;
using engine::Image;
using engine::Vec2;
namespace ui = engine::ui;

namespace {

using ui_shots::draw;
using ui_shots::near;

constexpr int kCellW = 96, kCellH = 100, kColumns = 10, kLeft = 20, kTop = 20;

// One cell: a HUD entry box with the icon at 1:1 and its caption under it.
struct Cell {
  std::shared_ptr<engine::Texture> icon;
  std::string caption;
};

}  // namespace

TEST(ItemIconsRender, ContactSheetOfEveryIconTierAndPadlock) {
  std::vector<Cell> cells;
  for (std::string_view kind : icons::kinds()) cells.push_back({icons::get_icon(kind), std::string(kind)});
  cells.push_back({icons::get_icon("construction"), "(other)"});
  while (cells.size() % kColumns) cells.push_back({nullptr, ""});
  const std::size_t tiers_at = cells.size();
  for (int t = 1; t <= 5; ++t) cells.push_back({icons::get_icon("sword", t), "sword " + std::to_string(t)});
  for (int t = 1; t <= 5; ++t) cells.push_back({icons::get_icon("sword", t, true), "control " + std::to_string(t)});
  for (int t = 1; t <= 5; ++t) cells.push_back({icons::get_icon("armor", t), "armor " + std::to_string(t)});
  for (int t = 1; t <= 5; ++t) cells.push_back({icons::get_icon("suit", t), "suit " + std::to_string(t)});
  const std::size_t locks_at = cells.size();
  for (const char* kind : {"planks", "blocks", "sword", "level", "construction"}) {
    cells.push_back({icons::purchase_icon(kind, true), std::string(kind) + " +"});
    cells.push_back({icons::purchase_icon(kind, false), std::string(kind) + " -"});
  }
  const int rows = static_cast<int>(cells.size() / kColumns);
  const int W = kLeft * 2 + kColumns * kCellW, H = kTop * 2 + rows * kCellH;

  std::string err;
  auto ctx = engine::gl::GlContext::create({W, H}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  engine::SceneTree tree;
  auto* layer = static_cast<ui::CanvasLayer*>(tree.root()->add_child(std::make_unique<ui::CanvasLayer>("Sheet", 10)));
  std::vector<ui::TextureRect*> rects;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const float x = static_cast<float>(kLeft + static_cast<int>(i % kColumns) * kCellW);
    const float y = static_cast<float>(kTop + static_cast<int>(i / kColumns) * kCellH);
    auto* box = layer->add<ui::Panel>("Cell");
    box->style = game::FantasyUi::style(Color(0.09f, 0.115f, 0.095f, 1.0f), Color::rgb8(0x5d, 0x5a, 0x43));
    box->set_rect(ui::Rect2(x + 4, y + 4, kCellW - 8, kCellH - 8));
    auto* rect = box->add<ui::TextureRect>("Icon");
    rect->texture = cells[i].icon;
    rect->set_rect(ui::Rect2((kCellW - 8 - 64) * 0.5f, 6, 64, 64));
    rects.push_back(rect);
    auto* text = game::FantasyUi::label(box, cells[i].caption, 12);
    text->horizontal_alignment = ui::HAlign::Center;
    text->set_rect(ui::Rect2(0, 72, kCellW - 8, 16));
    if (!cells[i].icon) box->hide();
  }
  ui::UiRenderer renderer;
  const Image sheet = draw(tree, renderer, W, H, Color(0.05f, 0.06f, 0.07f));
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_TRUE(engine::write_png((ui_shots::dir() / "item_icons.png").string(), sheet));

  // The screen shows the icon's own pixels at 1:1: the tier colours of the control
  // swords and the padlocks' colours survive the trip through the GPU.
  auto on_screen = [&](std::size_t cell, int x, int y) {
    const Vec2 at = rects[cell]->global_position();
    return sheet.get_pixel(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
  };
  for (int t = 1; t <= 5; ++t) {
    const std::size_t cell = tiers_at + 5 + (t - 1);
    const Image& src = *cells[cell].icon->image();
    // The middle of the blade's straight part, left of the highlight.
    const double s = 52.0 / (62.0 - (25 - 4 * t));
    const int x = static_cast<int>(32 - (2 + t + 1) * 0.5 * s);
    const int y = static_cast<int>(60 + ((25 - 4 * t + 51) * 0.5 - 60) * s);
    EXPECT_TRUE(near(on_screen(cell, x, y), engine::color_hex(icons::tier_color(t)))) << "tier " << t;
    EXPECT_TRUE(near(on_screen(cell, x, y), src.get_pixel(x, y))) << "tier " << t;
  }
  EXPECT_TRUE(near(on_screen(locks_at, 44, 56), cells[locks_at].icon->image()->get_pixel(44, 56), 0.05f));
  // An empty corner of an icon shows the cell's box behind it.
  EXPECT_TRUE(near(on_screen(0, 1, 1), Color(0.09f, 0.115f, 0.095f), 0.03f));

  while (tree.root()->child_count() > 0) tree.root()->child(0)->free_now();
}

#include "interface/mobile_item_selector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/survival_tools.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "interface/mobile_controls.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

const Color MobileItemSelector::SHADE{0.0f, 0.0f, 0.0f, 0.65f};
const Color MobileItemSelector::NOT_OWNED{0.6f, 0.6f, 0.6f, 1.0f};

namespace {

const Color kBackground{0.065f, 0.08f, 0.065f, 0.96f};

struct SwordTile {
  const char* title;
  int tier;
};
constexpr std::array<SwordTile, 5> kSwords = {{
    {"Traveler Sword", 1}, {"Copper Sword", 2}, {"Iron Sword", 3}, {"Azure Sword", 4}, {"Titan Sword", 5}}};

// A copy of an icon with its colours scaled, for a tile that is not owned. Made on
// each opening (a few 64 x 64 images) and freed with the tile, so no GPU copy
// outlives a renderer's context.
std::shared_ptr<engine::Texture> dimmed(const std::shared_ptr<engine::Texture>& icon, Color by) {
  if (!icon || !icon->image()) return icon;
  auto image = std::make_shared<engine::Image>(*icon->image());
  std::vector<std::uint8_t>& px = image->data();
  const float f[3] = {by.r, by.g, by.b};
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint8_t>(std::lround(px[i + c] * f[c]));
  return std::make_shared<engine::Texture>(std::move(image));
}

}  // namespace

MobileItemSelector::MobileItemSelector() : ui::Control("MobileItemSelector") {}

void MobileItemSelector::setup(Survival& g) {
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  mouse_filter = ui::MouseFilter::Ignore;

  // The shade takes every click outside the panel, so nothing reaches the game.
  shade = add<ui::ColorRect>("Shade", SHADE);
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);

  panel = add<ui::PanelContainer>("Panel");
  panel->style = FantasyUi::style(kBackground, FantasyUi::GOLD);
  // Modal closing takes the panel's width from here when it installs it.
  panel->set_custom_minimum_size(Vec2(MAX_WIDTH, 0.0f));
  panel->set_size(Vec2(MAX_WIDTH, 0.0f));
  auto* column = panel->add<ui::VBoxContainer>("Column");
  column->separation = 12;
  auto* header = column->add<ui::HBoxContainer>("Header");
  title_label = FantasyUi::label(header, "CHOOSE WEAPON", 24);
  title_label->font_color = FantasyUi::GOLD;
  title_label->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  close_button = header->add<ui::Button>("Close", "X");
  FantasyUi::decorate(*close_button);
  close_button->set_custom_minimum_size(Vec2(CLOSE_SIZE));
  close_button->pressed.connect([this] { close_menu(); });

  scroll = column->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  rows = scroll->add<ui::GridContainer>("Rows", columns_for(screen().x));
  rows->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  rows->h_separation = 10;
  rows->v_separation = 10;

  hide();
  set_process(true);
  set_process_unhandled_input(true);
}

Vec2 MobileItemSelector::screen() const {
  return engine::ui::Gui::canvas_size_of(*this);
}

int MobileItemSelector::columns_for(float screen_width) {
  if (screen_width >= 660.0f) return 4;
  if (screen_width >= 500.0f) return 3;
  return 2;
}

void MobileItemSelector::layout_for(Vec2 s) {
  if (!panel || !rows) return;
  rows->set_columns(columns_for(s.x));
  const float width = std::max(0.0f, std::min(MAX_WIDTH, s.x - SCREEN_MARGIN));
  const float height = std::max(0.0f, s.y - SCREEN_MARGIN);
  panel->set_size(Vec2(width, height));
  panel->set_position(Vec2((s.x - width) * 0.5f, (s.y - height) * 0.5f));
}

void MobileItemSelector::_process(double /*delta*/) {
  if (is_visible()) layout_for(screen());
}

void MobileItemSelector::_unhandled_input(engine::InputEvent& event) {
  if (!is_visible() || event.handled) return;
  bool closes = event.type == engine::InputEvent::Type::Key && event.pressed && !event.echo &&
                event.physical_key == engine::key::ESCAPE;
  if (!closes && tree() && event.pressed && !event.echo)
    closes = tree()->input().event_is_action(event, "release_mouse");
  if (!closes) return;
  // Taken here, so the controller does not close other panels on the same key.
  event.handled = true;
  close_menu();
}

void MobileItemSelector::clear_rows() {
  if (!rows) return;
  // Detached at once: queue_free would leave the old tiles in the grid's layout
  // until the end of the frame.
  while (!rows->children().empty()) {
    auto old = rows->remove_child(rows->children().back().get());
    // Out of the layout now, freed at the end of the frame: the press that
    // rebuilt the list may still be running in one of these rows.
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
}

ui::Button* MobileItemSelector::row(const std::string& title, const std::string& icon, bool enabled,
                                    std::function<void()> callback, int tier, bool owned) {
  if (!rows) return nullptr;
  auto* tile = rows->add<ui::Button>(title, title);
  FantasyUi::decorate(*tile);
  tile->font_size = 15;
  // Narrow margins, so that four tiles fit the widest panel.
  for (auto* box : {&tile->style_normal, &tile->style_hover, &tile->style_pressed, &tile->style_disabled,
                    &tile->style_focus})
    if (auto flat = std::dynamic_pointer_cast<ui::StyleBoxFlat>(*box)) {
      flat = std::make_shared<ui::StyleBoxFlat>(*flat);
      for (int side = 0; side < 4; ++side) flat->set_content_margin(static_cast<ui::Side>(side), 8);
      *box = flat;
    }
  tile->tooltip_text = title;
  tile->icon = owned ? item_icons::get_icon(icon, tier, true) : dimmed(item_icons::get_icon(icon, tier, true), NOT_OWNED);
  tile->icon_position = ui::IconPosition::Top;
  tile->icon_max_width = ICON_SIZE;
  tile->set_custom_minimum_size(Vec2(TILE_SIZE));
  tile->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  tile->set_disabled(!enabled);
  if (!owned) {
    auto* lock = tile->add<ui::TextureRect>("Locked");
    lock->texture = item_icons::get_icon("locked");
    lock->ignore_texture_size = true;
    lock->stretch_mode = ui::TextureRect::Stretch::KeepAspectCentered;
    lock->mouse_filter = ui::MouseFilter::Ignore;
    lock->set_anchors_preset(ui::LayoutPreset::TopRight);
    lock->set_offset(ui::SIDE_LEFT, -BADGE_SIZE - 6.0f);
    lock->set_offset(ui::SIDE_RIGHT, -6.0f);
    lock->set_offset(ui::SIDE_TOP, 6.0f);
    lock->set_offset(ui::SIDE_BOTTOM, 6.0f + BADGE_SIZE);
  }
  tile->pressed.connect([this, cb = std::move(callback)] {
    // The picker is closed before the choice tells its messages.
    close_menu();
    if (cb) cb();
  });
  return tile;
}

bool MobileItemSelector::owns_sword(int tier) const {
  if (!game) return false;
  // The progression shop keeps the owned swords (tier 1 always among them); without
  // it every tier up to the equipped one counts as owned (each was forged on the way).
  if (game->progression) return game->progression->owns_sword(tier);
  return tier >= 1 && tier <= game->equipped_sword_tier();
}

bool MobileItemSelector::owns_bow() const { return game && game->owns_bow(); }

void MobileItemSelector::choose_sword(int tier) {
  if (!game) return;
  // The shop equips the tier (tells and saves); the sword's hint then replaces its
  // line. Without the shop the chosen tier is equipped here.
  if (game->progression) {
    game->progression->equip_sword(tier);
  } else if (game->equipped_sword_tier() != tier) {
    game->equipment["sword"] = std::clamp(tier, 1, 5);
    if (game->auto_save) game->save_game(false);
  }
  game->select_tool("sword");
}

void MobileItemSelector::open_weapons() {
  if (!game) return;
  // No stick or jump stays held under the picker.
  if (game->mobile_controls) game->mobile_controls->release_all();
  clear_rows();
  title_label->set_text("CHOOSE WEAPON");
  row("Pickaxe", "mining", true, [this] { game->select_tool("pickaxe"); });
  for (const SwordTile& s : kSwords) {
    const bool owned = owns_sword(s.tier);
    const int tier = s.tier;
    row(s.title, "sword", owned, [this, tier] { choose_sword(tier); }, tier, owned);
  }
  // The travel tools take the bow into hand (with their hint); without them the
  // plain tool choice stands in.
  const bool bow = owns_bow();
  row("Bow", "bow", bow, [this] { if (!game->travel_tools || !game->travel_tools->equip_bow()) game->select_tool("bow"); }, 1, bow);
  show();
  layout_for(screen());
  if (tree()) ui::Gui::of(*tree()).layout();
  game->_menu_state();
}

void MobileItemSelector::close_menu() {
  hide();
  if (game) game->_menu_state();
}

}  // namespace game

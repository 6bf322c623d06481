/*
 * Rebuilds modal panels once at setup, then keeps them sized to the canvas. setup hands each panel
 * that exists to install together with its close action; install records the panel's object id and
 * width and then alters its node tree. From then on _process calls fit, which works from those
 * records and not from the panels' minimum sizes, since install has cleared them.
 */
#include "interface/modal_accessibility.h"

#include <algorithm>
#include <cmath>

#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/mobile_item_selector.h"
#include "interface/player_settings.h"
#include "services/cloud_account.h"
#include "interface/touch_scroll.h"
#include "island/daily_quests.h"
#include "island/objective_modal.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;

namespace {

// The added button gets this name and install searches for it again, so both uses must stay the
// same.
constexpr const char* kCloseName = "ModalClose";

// Every descendant of type T, leaving out what lies inside a nested offscreen
// viewport (a preview draws its own scene).
template <class T>
void collect(const engine::Node& node, std::vector<T*>& out) {
  // Walks depth first, so a parent comes before its own descendants; the starting node itself is
  // not included.
  for (const auto& c : node.children()) {
    if (dynamic_cast<engine::SubViewport*>(c.get())) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    collect(*c, out);
  }
}

ui::Control* first_control(const ui::PanelContainer& panel) {
  for (const auto& c : panel.children())
    if (auto* control = dynamic_cast<ui::Control*>(c.get())) return control;
  return nullptr;
}

}  // namespace

ModalAccessibility::ModalAccessibility() : engine::Node("ModalAccessibility") {}

void ModalAccessibility::setup(Survival& g) {
  game = &g;
  if (PlayerSettings* settings = g.settings_menu; settings && settings->panel)
    install(*settings->panel, [settings] { settings->toggle(); });
  if (CloudAccount* account = g.settings_menu ? g.settings_menu->cloud_account : nullptr; account && account->panel)
    install(*account->panel, [account] { account->close_account(); });
  // The objective card's and the daily quests' hidden panels: never shown, so
  // only their close actions and fitting are ever used.
  if (ObjectiveModal* card = g.objectives; card && card->panel)
    install(*card->panel, [card] { card->close_modal(); });
  if (DailyQuests* daily = g.daily_quests; daily && daily->panel)
    install(*daily->panel, [daily] { daily->close_menu(); });
  if (ProgressionShop* shop = g.progression; shop && shop->panel) install(*shop->panel, [shop] { shop->toggle(); });
  if (IslandSurvival* island = g.island; island && island->panel)
    install(*island->panel, [island] { island->toggle(); });
  if (g.presentation && g.presentation->inventory_panel) {
    // This close action runs through this node, which must therefore live as long as the satchel's
    // "X" can be pressed.
    install(*g.presentation->inventory_panel, [this] { close_inventory(); });
    g.presentation->satchel_fitted = true;
  }
  if (MobileItemSelector* picker = g.weapon_selector; picker && picker->panel)
    install(*picker->panel, [picker] { picker->close_menu(); });
  set_process(true);
}

void ModalAccessibility::close_inventory() {
  if (!game) return;
  if (game->presentation && game->presentation->inventory_panel) game->presentation->inventory_panel->hide();
  game->_menu_state();
}

bool ModalAccessibility::is_close_button(const ui::Button& b) {
  // "Ã—" is how "×" reads when its UTF-8 bytes were taken for Latin-1.
  return b.text() == "\u00d7" || b.text() == "\u00c3\u2014" || b.text() == "X" || b.name() == "CloseMenu";
}

void ModalAccessibility::install(ui::PanelContainer& panel, std::function<void()> close) {
  for (const Installed& p : panels)
    if (p.panel == panel.id()) return;
  // The width must be read before the minimum is cleared. The weapon picker, for example, arrives
  // with 640 for both, so 640 is recorded, and the cleared minimum lets fit go below that on a
  // narrower screen.
  const Vec2 min = panel.custom_minimum_size();
  panels.push_back({panel.id(), std::max(panel.size().x, min.x)});
  panel.set_custom_minimum_size(Vec2(0.0f));

  std::vector<ui::ScrollContainer*> scrolls;
  collect(panel, scrolls);
  ui::Button* header_close = nullptr;
  if (scrolls.empty()) {
    if (ui::Control* content = first_control(panel)) {
      // While the content has no parent this local pointer owns it, until add_child below hands it
      // to the new scroll container. The body is moved to index 0 to take the content's place as
      // first child.
      std::unique_ptr<engine::Node> owned = panel.remove_child(content);
      auto* body = panel.add<ui::VBoxContainer>("ModalBody");
      panel.move_child(body, 0);
      auto* header = body->add<ui::HBoxContainer>("ModalHeader");
      auto* spacer = header->add<ui::Control>("Spacer");
      spacer->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
      spacer->mouse_filter = ui::MouseFilter::Ignore;
      header_close = header->add<ui::Button>(kCloseName, "X");
      FantasyUi::decorate(*header_close);
      header_close->set_custom_minimum_size(Vec2(CLOSE_SIZE));
      header_close->tooltip_text = "Close";
      // The callback is moved into the button here; a panel that came with its own scroll
      // container never reaches this and relies on its own close buttons.
      header_close->pressed.connect([close = std::move(close)] {
        if (close) close();
      });
      auto* scroll = body->add<ui::ScrollContainer>("ModalScroll");
      scroll->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
      auto* moved = static_cast<ui::Control*>(scroll->add_child(std::move(owned)));
      moved->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
      scrolls.push_back(scroll);
    }
  }

  std::vector<ui::Label*> labels;
  collect(panel, labels);
  // Wrapping alone would not do: a minimum width left on a label would still hold the panel wide.
  // The minimum height is kept.
  for (ui::Label* l : labels) {
    l->autowrap = true;
    l->set_custom_minimum_size(Vec2(0.0f, l->custom_minimum_size().y));
  }

  for (ui::ScrollContainer* s : scrolls) {
    s->set_custom_minimum_size(Vec2(s->custom_minimum_size().x, 0.0f));
    s->size_flags_vertical = ui::SIZE_EXPAND_FILL;
    TouchScroll::attach(*s)->initialise();
  }

  std::vector<ui::Button*> buttons;
  collect(panel, buttons);
  for (ui::Button* b : buttons) {
    if (b == header_close || !is_close_button(*b)) continue;
    b->set_text("X");
    // The larger value is taken for each axis: a 40 x 80 button becomes 60 x 80.
    b->set_custom_minimum_size(glm::max(b->custom_minimum_size(), Vec2(CLOSE_SIZE)));
  }
  if (!header_close) header_close = panel.find_child_of<ui::Button>(kCloseName, true);
  if (header_close)
    for (ui::Button* b : buttons)
      if (b != header_close && is_close_button(*b)) b->hide();
}

void ModalAccessibility::fit(Vec2 screen) {
  // Records of freed panels go first; ids are kept instead of pointers so that this can be tested.
  std::erase_if(panels, [](const Installed& p) { return !engine::object_db::is_alive(p.panel); });
  for (const Installed& p : panels) {
    auto* panel = dynamic_cast<ui::Control*>(engine::object_db::get(p.panel));
    if (!panel || !panel->is_visible_in_tree()) continue;
    // On a 500 x 800 screen a 640 wide panel becomes 460 x 760 at (20, 20); the zero floor covers
    // screens smaller than the margins.
    const Vec2 size(std::max(0.0f, std::min(p.width, screen.x - 2.0f * SCREEN_MARGIN)),
                    std::max(0.0f, screen.y - 2.0f * SCREEN_MARGIN));
    panel->set_size(size);
    panel->set_global_position(Vec2(std::round((screen.x - size.x) * 0.5f), SCREEN_MARGIN));
  }
}

void ModalAccessibility::_process(double /*delta*/) {
  if (tree()) fit(ui::Gui::of(*tree()).canvas_size());
}

}  // namespace game

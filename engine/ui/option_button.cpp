/*
 * Keeps a list of items and shows the selected one as the button's text. show_popup() builds the
 * open list as a separate canvas layer under the tree's root: a full-size shade that catches
 * presses outside, holding a panel with one button per item. Selector and layer can each be freed
 * first, so they refer to each other by ObjectId and look it up at each use. An item press goes
 * through close_popup(), then choose(), which emits item_selected.
 */
#include "engine/ui/option_button.h"

#include "engine/scene/scene_tree.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"

namespace engine::ui {
namespace {
constexpr const char* kArrow = "\xE2\x96\xBC";  // U+25BC
constexpr int kPopupLayer = 1 << 24;
constexpr float kArrowSpace = 22;
}  // namespace

OptionButton::OptionButton(std::string name) : Button(std::move(name)) { alignment = HAlign::Left; }

// popup_ is left out, so a copy starts closed and cannot close the original's list.
OptionButton::OptionButton(const OptionButton& o) : Button(o), items_(o.items_), selected_(o.selected_) {}

void OptionButton::add_item(const std::string& text, int id) {
  // The size is read before the item goes in, so a third item without an id gets 2, its own index.
  items_.push_back({text, id < 0 ? static_cast<int>(items_.size()) : id});
  // With nothing selected, adding an item selects the first of the list, without a signal.
  if (selected_ < 0) select(0);
}

void OptionButton::clear() {
  items_.clear();
  selected_ = -1;
  set_text("");
}

std::string OptionButton::item_text(int i) const {
  return i >= 0 && i < item_count() ? items_[i].text : std::string();
}
int OptionButton::item_id(int i) const { return i >= 0 && i < item_count() ? items_[i].id : -1; }

void OptionButton::select(int i) {
  selected_ = i >= 0 && i < item_count() ? i : -1;
  set_text(item_text(selected_));
}

void OptionButton::choose(int i) {
  // An open list keeps the indices it was built with, so a press after clear() arrives here out of
  // range and is ignored.
  if (i < 0 || i >= item_count()) return;
  select(i);
  item_selected.emit(i);
}

Vec2 OptionButton::minimum_size() const {
  // Wide enough for the longest item.
  float w = 0;
  for (auto& it : items_) w = std::max(w, used_font().line_width(it.text, used_font_size()));
  Vec2 m = Button::minimum_size();
  const float text_w = text().empty() ? 0 : used_font().line_width(text(), used_font_size());
  // Swaps the current text's width for the widest item's: a button minimum of 60 with text 40 and
  // a widest item of 90 gives 60 - 40 + 90 + 22 = 132. Selecting another item then does not resize
  // the button.
  return Vec2(m.x - text_w + w + kArrowSpace, m.y);
}

void OptionButton::_draw(Painter& p) {
  Button::_draw(p);
  const Rect2 c = content_rect();
  const int size = used_font_size();
  const float aw = used_font().line_width(kArrow, size);
  const auto m = used_font().metrics(size);
  const float y = std::round(c.position.y + (c.size.y - m.line_height) * 0.5f + m.ascent);
  p.draw_string(used_font(), Vec2(c.end().x - aw, y), kArrow, size, is_disabled() ? font_disabled_color : font_color);
}

bool OptionButton::is_popup_open() const { return object_db::is_alive(popup_); }

void OptionButton::close_popup() {
  // Deferred because the call can come from a handler of a control inside this very layer.
  if (Node* n = object_db::get(popup_)) n->queue_free();
  popup_ = kInvalidObjectId;
}

void OptionButton::show_popup() {
  if (!tree() || items_.empty()) return;
  close_popup();
  // A layer over everything, alive only while the list is open; it runs even
  // while paused so a selector in a paused menu still closes.
  auto layer = std::make_unique<CanvasLayer>("OptionPopup", kPopupLayer);
  layer->set_process_mode(ProcessMode::Always);
  const ObjectId self = id();
  auto* shade = layer->add<Control>("PopupShade");
  shade->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
  shade->on_gui_input = [self](Control& c, InputEvent& e) {
    const bool press = (e.type == InputEvent::Type::MouseButton || e.type == InputEvent::Type::Touch) && e.pressed;
    if (!press) return;
    c.accept_event();
    // Without a selector to ask, the shade frees its own layer.
    if (auto* ob = dynamic_cast<OptionButton*>(object_db::get(self))) ob->close_popup();
    else if (c.parent()) c.parent()->queue_free();
  };
  // The list goes away with its selector (freed or hidden).
  shade->on_draw = [self](Control& c, Painter&) {
    auto* ob = dynamic_cast<OptionButton*>(object_db::get(self));
    if ((!ob || !ob->is_visible_in_tree()) && c.parent() && !c.parent()->is_queued_for_deletion()) c.parent()->queue_free();
  };
  auto* panel = shade->add<PanelContainer>("List");
  panel->style = default_theme().popup;
  auto* col = panel->add<VBoxContainer>("Items");
  col->separation = 0;
  for (int i = 0; i < item_count(); ++i) {
    auto* b = col->add<Button>("Item" + std::to_string(i), items_[i].text);
    b->flat = i != selected_;
    b->alignment = HAlign::Left;
    b->font = font;
    b->font_size = font_size;
    b->pressed.connect([self, i] {
      if (auto* ob = dynamic_cast<OptionButton*>(object_db::get(self))) {
        // Closing first means item_selected handlers find the list closed and can open it again.
        ob->close_popup();
        ob->choose(i);
      }
    });
  }
  const Rect2 g = global_rect();
  Vec2 canvas = gui() ? gui()->canvas_size() : Vec2(1152, 648);
  const Vec2 want = glm::max(panel->combined_minimum_size(), Vec2(g.size.x, 0));
  Vec2 at(g.position.x, g.end().y + 2);
  // On a canvas 648 high, a button from 600 to 630 with a list 120 tall would reach 752, so the
  // list goes above at 478. One too tall for that starts at 0.
  if (at.y + want.y > canvas.y) at.y = std::max(0.0f, g.position.y - want.y - 2);
  // The inner max keeps the clamp bounds in order when the list is wider than the canvas.
  at.x = std::clamp(at.x, 0.0f, std::max(0.0f, canvas.x - want.x));
  panel->set_rect(Rect2(at, want));
  // The move empties `layer`, so the id comes from the returned node.
  Node* added = tree()->root()->add_child(std::move(layer));
  popup_ = added->id();
}

}  // namespace engine::ui

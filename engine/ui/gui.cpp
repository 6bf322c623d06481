/*
 * Runs the interface of one scene tree: it gathers the controls into ordered layers, lays them
 * out, builds the draw list and routes input. Drawing walks the layers and children forwards, hit
 * testing walks the same lists backwards, so what is painted last is the first to get a press.
 * Events enter through the handler installed by attach(), which brings the layout up to date,
 * picks a target and passes the event up its parents with deliver(). Hover, focus, press and
 * finger capture are kept as object ids and looked up at each use, a null result meaning that
 * nobody holds the role. The layer lists hold plain pointers instead, so they have to be refreshed
 * by collect_layers() before they are walked.
 */
#include "engine/ui/gui.h"

#include <algorithm>

#include "engine/scene/scene_tree.h"
#include "engine/ui/dialog.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/theme.h"

namespace engine::ui {

// Nonzero only while a layout round runs. Both values are static, so the interfaces of several
// trees draw their round numbers from one sequence.
std::uint32_t Gui::pass_ = 0;
std::uint32_t Gui::pass_counter_ = 0;

namespace {
// Membership of these groups is how nodes are found. Members of the first are cast to Control
// without a check, so nothing else may join it.
const std::string kControls = "__ui_controls";
const std::string kLayers = "__ui_layers";

// The cast is unchecked: pass only ids that were taken from a Control.
Control* as_control(ObjectId id) { return id == kInvalidObjectId ? nullptr : static_cast<Control*>(object_db::get(id)); }

// Path of child indices from the root: tree order by lexicographic comparison.
std::vector<int> tree_path(const Node* n) {
  // The second child of the root's first child gets {0, 1}. A parent's path is a prefix of its
  // children's and so sorts before them; the root itself gets an empty path.
  std::vector<int> p;
  for (; n && n->parent(); n = n->parent()) p.push_back(n->index_in_parent());
  std::reverse(p.begin(), p.end());
  return p;
}

bool is_mouse_event(const InputEvent& e) {
  return e.type == InputEvent::Type::MouseButton || e.type == InputEvent::Type::MouseMotion;
}
}  // namespace

Gui::~Gui() {
  // The handler captured this object, so it must not outlive it.
  if (tree_) tree_->set_gui_input_handler(nullptr);
}

Vec2 Gui::canvas_size_of(const Node& node) {
  return node.tree() ? of(*node.tree()).canvas_size() : kDesignCanvas;
}

Gui& Gui::of(SceneTree& tree) {
  Gui& g = tree.root_world()->get_or_create<Gui>();
  // The tree is attached on first use only; later calls find tree_ set and return the same object.
  if (!g.tree_) g.attach(tree);
  return g;
}

void Gui::attach(SceneTree& tree) {
  tree_ = &tree;
  tree.set_gui_input_handler([this](InputEvent& e) { handle(e); });
}

// Layers -------------------------------------------------------------------------

const std::vector<Gui::LayerEntry>& Gui::layers() {
  collect_layers();
  return layers_;
}

// Returns true when the set or order of nodes in either group differs from the last call, which is
// also when the lists are rebuilt. A change of layer numbers alone reorders the layers but returns
// false.
bool Gui::collect_layers() {
  const auto& controls = tree_->get_nodes_in_group(kControls);
  const auto& layer_nodes = tree_->get_nodes_in_group(kLayers);
  bool same = controls.size() == seen_controls_.size() && layer_nodes.size() == seen_layers_.size();
  // Ids are compared rather than addresses, since a new node may be allocated where a freed one
  // was.
  for (std::size_t i = 0; same && i < controls.size(); ++i) same = controls[i]->id() == seen_controls_[i];
  for (std::size_t i = 0; same && i < layer_nodes.size(); ++i) same = layer_nodes[i]->id() == seen_layers_[i];
  if (!same) {
    seen_controls_.clear();
    seen_layers_.clear();
    for (Node* n : controls) seen_controls_.push_back(n->id());
    for (Node* n : layer_nodes) seen_layers_.push_back(n->id());
    // Top controls (parent is not a control), grouped by layer, in tree order.
    std::vector<std::pair<std::vector<int>, Control*>> tops;
    for (Node* n : controls) {
      auto* c = static_cast<Control*>(n);
      if (!c->parent_control()) tops.emplace_back(tree_path(c), c);
    }
    std::sort(tops.begin(), tops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    layers_.clear();
    // Pairs each layer's path with its index in layers_, so the sort moves small keys and the
    // entries are moved once afterwards. The default canvas has an empty path, which sorts ahead
    // of any other.
    std::vector<std::pair<std::vector<int>, std::size_t>> order;
    for (auto& [path, c] : tops) {
      CanvasLayer* l = c->canvas_layer();
      auto it = std::find_if(layers_.begin(), layers_.end(), [&](const LayerEntry& e) { return e.layer == l; });
      if (it == layers_.end()) {
        layers_.push_back({l, 0, {}});
        order.emplace_back(l ? tree_path(l) : std::vector<int>{}, layers_.size() - 1);
        it = layers_.end() - 1;
      }
      it->tops.push_back(c);
    }
    // Tie-break equal orders by tree order of the layers (the default canvas first).
    std::vector<LayerEntry> sorted;
    std::sort(order.begin(), order.end());
    for (auto& o : order) sorted.push_back(std::move(layers_[o.second]));
    layers_ = std::move(sorted);
  }
  // Layer numbers are read again on each call because they can change while the nodes stay the
  // same. The stable sort keeps layers with equal numbers in the order they already had.
  for (auto& e : layers_) e.order = e.layer ? e.layer->layer() : 0;
  std::stable_sort(layers_.begin(), layers_.end(), [](const LayerEntry& a, const LayerEntry& b) { return a.order < b.order; });
  return !same;
}

void Gui::ensure_layout() {
  if (!tree_) return;
  // Called before the test, not inside it, so that the lists are refreshed even when dirty_ alone
  // would force a layout.
  const bool changed = collect_layers();
  if (changed || dirty_ || layout_frame_ != tree_->process_frames()) layout();
}

// Layout -------------------------------------------------------------------------

void Gui::layout() {
  if (!tree_) return;
  collect_layers();
  dirty_ = false;
  layout_frame_ = tree_->process_frames();
  // A round that leaves relayout_ set asks for another one, for instance when a size settled late
  // affects something placed earlier. Three rounds is the limit, so requests that never settle
  // cannot hang the frame; the last result then stands.
  for (int round = 0; round < 3; ++round) {
    relayout_ = false;
    // Zero is reserved for "no round running", so the counter steps over it on wrap-around:
    // 4294967295 is followed by 1.
    if (++pass_counter_ == 0) ++pass_counter_;
    pass_ = pass_counter_;
    for (auto& e : layers_) {
      if (e.layer && !e.layer->is_visible()) continue;
      for (Control* c : e.tops) {
        if (!c->is_visible()) continue;
        c->layout_from_anchors(canvas_);
        layout_control(c);
      }
    }
    if (!relayout_) break;
  }
  pass_ = 0;
}

void Gui::layout_control(Control* c) {
  // The parent goes first: its _layout() may place children, and the others are anchored to its
  // size. Children claimed by _places_child() are not anchored, which would overwrite the place
  // they were given.
  c->_layout();
  for (Control* cc : c->child_controls()) {
    if (!cc->is_visible()) continue;
    if (!c->_places_child(cc)) cc->layout_from_anchors(c->size());
    layout_control(cc);
  }
}

// Drawing ------------------------------------------------------------------------

void Gui::build(DrawList& out) {
  out.clear();
  if (!tree_) return;
  // Lays out unconditionally, even if an event already caused a layout this frame, so that the
  // list shows changes made since then.
  layout();
  for (auto& e : layers_) {
    if (e.layer && !e.layer->is_visible()) continue;
    for (Control* c : e.tops) draw_control(c, out, Color(1, 1, 1, 1));
  }
  draw_tooltip(out);
}

void Gui::draw_control(Control* c, DrawList& out, Color parent_mod) {
  if (!c->is_visible()) return;
  // modulate is passed down to children, self_modulate is not. With modulate alpha 0.5 on both
  // parent and child, the child draws at 0.25; a self_modulate of 0.5 on the parent fades only the
  // parent's own drawing. An alpha of zero here skips the whole subtree.
  const Color mod = parent_mod * c->modulate;
  if (mod.a <= 0.0f) return;
  const Rect2 gr = c->global_rect();
  // Pushed before the control draws, so its own painting is clipped as well as its children's.
  // Nothing may return between here and the matching pop.
  if (c->clip_contents) out.push_clip(gr);
  Painter p(out, gr.position, mod * c->self_modulate);
  c->_draw(p);
  if (c->on_draw) c->on_draw(*c, p);
  // Only childless controls are culled. One with children is still walked when it lies outside the
  // clip, because its children may reach beyond its rectangle.
  for (Control* cc : c->child_controls()) {
    if (!cc->is_visible()) continue;
    // Leaves outside the clip cannot show (shadows reach a little beyond).
    if (cc->child_count() == 0 && !out.visible(cc->global_rect().grow(32))) continue;
    draw_control(cc, out, mod);
  }
  if (c->clip_contents) out.pop_clip();
}

void Gui::draw_tooltip(DrawList& out) {
  Control* h = hovered();
  if (!h || h->tooltip_text.empty() || !h->is_visible_in_tree()) return;
  // Counted from the last change of hovered control, so moving within one control does not restart
  // the delay.
  if (tree_->time() - hover_since_ < tooltip_delay) return;
  const Theme& th = default_theme();
  const int size = 14;
  const Vec2 text = th.font->measure(h->tooltip_text, size);
  const StyleBox& box = *th.tooltip;
  Vec2 sz = text + box.minimum_size();
  Vec2 at = mouse_ + Vec2(12, 18);
  // Keeps the box on the canvas: on a canvas 1000 wide, a box 200 wide with the mouse at x 900
  // would start at 912 and is moved to 800. The inner max keeps the upper bound from going
  // negative, so a box larger than the canvas starts at 0.
  at = glm::clamp(at, Vec2(0.0f), glm::max(canvas_ - sz, Vec2(0.0f)));
  Painter p(out, Vec2(0.0f), Color(1, 1, 1, 1));
  box.draw(p, Rect2(at, sz));
  const float asc = th.font->metrics(size).ascent, lh = th.font->metrics(size).line_height;
  // Text is placed by its baseline, hence the ascent added to the top margin.
  float y = at.y + box.margin(SIDE_TOP) + asc;
  for (auto line : th.font->wrap(h->tooltip_text, size, 0)) {
    p.draw_string(*th.font, Vec2(at.x + box.margin(SIDE_LEFT), y), line, size, th.font_color);
    y += lh;
  }
}

// Queries ------------------------------------------------------------------------

Control* Gui::hit(Control* c, Vec2 p, bool interactive_only) const {
  if (!c->is_visible()) return nullptr;
  const Rect2 gr = c->global_rect();
  // Without clip_contents a point outside this rectangle may still hit a child that extends past
  // it, so the search goes on.
  if (c->clip_contents && !gr.has_point(p)) return nullptr;
  const auto& kids = c->child_controls();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Control* r = hit(*it, p, interactive_only)) return r;
  // Ignore removes only this control from picking; its children have been tried already. The same
  // holds for a control that is not interactive.
  if (c->mouse_filter == MouseFilter::Ignore || !gr.has_point(p)) return nullptr;
  if (interactive_only && !c->is_interactive()) return nullptr;
  return c;
}

Control* Gui::pick(Vec2 p, bool interactive_only) const {
  for (auto e = layers_.rbegin(); e != layers_.rend(); ++e) {
    if (e->layer && !e->layer->is_visible()) continue;
    for (auto t = e->tops.rbegin(); t != e->tops.rend(); ++t)
      if (Control* r = hit(*t, p, interactive_only)) return r;
  }
  return nullptr;
}

Control* Gui::control_at(Vec2 point) const {
  // The layout is a cache that a const query may have to refresh, hence the cast.
  const_cast<Gui*>(this)->ensure_layout();
  return pick(point, false);
}

Control* Gui::interactive_at(Vec2 point) const {
  const_cast<Gui*>(this)->ensure_layout();
  return pick(point, true);
}

Control* Gui::hovered() const { return as_control(hovered_); }
Control* Gui::focused() const { return as_control(focused_); }
Control* Gui::pressed() const { return as_control(pressed_); }

Control* Gui::finger_owner(int finger) const {
  // Null means either that the finger is not captured or that its control is gone. Callers that
  // must tell these apart also look in fingers_.
  auto it = fingers_.find(finger);
  return it == fingers_.end() ? nullptr : as_control(it->second);
}

CursorShape Gui::cursor_shape() const {
  // The pressed control comes first, so the cursor keeps its shape while a drag leaves the
  // control.
  Control* c = pressed();
  if (!c) c = hovered();
  if (!c || !c->is_visible_in_tree()) return CursorShape::Arrow;
  return c->cursor();
}

bool Gui::wants_text_input() const {
  Control* f = focused();
  return f && f->wants_text() && f->is_visible_in_tree();
}

void Gui::set_focus(Control* c) {
  Control* old = focused();
  if (old == c) return;
  // Stored before any notification, so handlers that ask for the focus already see the new holder.
  // The old control is told first.
  focused_ = c ? c->id() : kInvalidObjectId;
  if (old) {
    old->_focus_changed(false);
    old->focus_exited.emit();
  }
  if (c) {
    c->_focus_changed(true);
    c->focus_entered.emit();
    // Scroll areas that follow focus bring the control into view.
    for (Control* a = c->parent_control(); a; a = a->parent_control())
      if (auto* sc = dynamic_cast<ScrollContainer*>(a); sc && sc->follow_focus) sc->ensure_control_visible(c);
  }
}

void Gui::cancel_input(Control* subtree) {
  // A null subtree matches every control, which cancels all captured input.
  auto under = [subtree](Control* c) { return c && (!subtree || c == subtree || subtree->is_ancestor_of(c)); };
  if (Control* p = pressed(); under(p)) {
    // Cleared before the callback, so the control no longer counts as pressed while it reacts.
    pressed_ = kInvalidObjectId;
    p->_input_cancelled();
  }
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    Control* c = as_control(it->second);
    // Captures whose control no longer exists are dropped too, whichever subtree was asked for.
    if (!c || under(c)) {
      it = fingers_.erase(it);
      if (c) c->_input_cancelled();
    } else {
      ++it;
    }
  }
  // Presses that arrived some other way (keys, code).
  if (subtree) {
    std::vector<BaseButton*> buttons;
    subtree->find_all(buttons);
    for (BaseButton* b : buttons) b->cancel_press();
    if (auto* b = dynamic_cast<BaseButton*>(subtree)) b->cancel_press();
  }
}

void Gui::set_hovered(Control* c) {
  Control* old = hovered();
  if (old == c) return;
  hovered_ = c ? c->id() : kInvalidObjectId;
  hover_since_ = tree_->time();
  if (old) {
    old->_mouse_exit();
    old->mouse_exited.emit();
  }
  if (c) {
    c->_mouse_enter();
    c->mouse_entered.emit();
  }
}

AcceptDialog* Gui::exclusive_dialog() const {
  AcceptDialog* best = nullptr;
  int best_order = 0;
  for (Node* n : tree_->get_nodes_in_group(AcceptDialog::kGroup)) {
    auto* d = static_cast<AcceptDialog*>(n);
    if (!d->exclusive || !d->is_visible_in_tree()) continue;
    CanvasLayer* l = d->canvas_layer();
    const int order = l ? l->layer() : 0;
    // The highest layer wins, and the later group member on a tie: with layers 5, 2, 5 the third
    // dialog is returned.
    if (!best || order >= best_order) best = d, best_order = order;
  }
  return best;
}

// Routing ------------------------------------------------------------------------

bool Gui::deliver(Control* target, InputEvent& e, Route route) {
  // Handlers see positions relative to their own control: canvas point (120, 80) becomes (20, 30)
  // for a control at (100, 50). The canvas value is kept here and put back after each one, since
  // parents and the caller need it.
  const Vec2 canvas_pos = e.position;
  bool stopped = false;
  for (Control* c = target; c;) {
    // Parents set to Ignore are passed over, except for keys, which disregard mouse filters. The
    // target itself is always offered the event.
    if (c->mouse_filter != MouseFilter::Ignore || c == target || route == Route::Key) {
      if (c->is_visible_in_tree() && c->can_process()) {
        accepted_ = false;
        // Either handler may free the control, so its id is taken beforehand and checked before
        // the control is touched again. The on_gui_input hook runs first and, by accepting, keeps
        // the event from _gui_input().
        const ObjectId cid = c->id();
        e.position = canvas_pos - c->global_position();
        if (c->on_gui_input) c->on_gui_input(*c, e);
        if (!accepted_ && object_db::is_alive(cid)) c->_gui_input(e);
        e.position = canvas_pos;
        if (accepted_) {
          accepted_ = false;
          dirty_ = true;
          return true;
        }
        // Counts as consumed, as the parent chain can no longer be followed from here.
        if (!object_db::is_alive(cid)) return true;  // freed by its own handler
      }
      // Stop ends a Pointer event here. A Rise event, used for wheel and magnify, goes on to the
      // parents so that an outer control can still accept it, but is reported as consumed either
      // way. This applies even to a control that cannot process, so it still blocks what lies
      // beneath.
      if (route != Route::Key && c->mouse_filter == MouseFilter::Stop) {
        stopped = true;
        if (route == Route::Pointer) break;
      }
    }
    c = c->parent_control();
  }
  return stopped;
}

void Gui::handle(InputEvent& e) {
  if (!tree_) return;
  using T = InputEvent::Type;
  // Picking relies on current rectangles and layer lists, so this has to come before any pick().
  ensure_layout();
  // Handlers may change the interface: anything but plain pointer motion
  // lays out again before the next event.
  if (e.type != T::MouseMotion && e.type != T::Drag) dirty_ = true;

  if (e.type == T::FocusOut) {
    // A release that never comes must not leave a control pressed.
    cancel_input(nullptr);
    finger_pos_.clear();
    return;
  }

  if (is_mouse_event(e)) {
    if (e.emulated) {
      // The touch itself is routed; never deliver it twice. It is the interface's
      // while a finger belongs to a control or the point lies on one that stops it.
      for (auto& [f, id] : fingers_)
        if (object_db::is_alive(id)) e.handled = true;
      for (Control* c = pick(e.position, false); c && !e.handled; c = c->parent_control())
        if (c->mouse_filter == MouseFilter::Stop) e.handled = true;
      return;
    }
    // A captured pointer is invisible: it points at no control.
    if (tree_->input().mouse_mode() == MouseMode::Captured) return;
    // Kept for placing the tooltip.
    mouse_ = e.position;
  }

  switch (e.type) {
    case T::MouseMotion: {
      Control* target = pick(e.position, false);
      if (AcceptDialog* d = exclusive_dialog(); d && target && target != d && !d->is_ancestor_of(target)) {
        target = nullptr;  // nothing under a modal dialog lights up
        e.handled = true;
      }
      set_hovered(target);
      // A pressed control receives motion wherever the pointer is, which lets a drag continue
      // outside its rectangle. The event is taken from the game even if the control does not
      // accept it.
      if (Control* p = pressed()) {
        deliver(p, e, Route::Pointer);
        e.handled = true;
      } else if (target) {
        if (deliver(target, e, Route::Pointer)) e.handled = true;
      }
      return;
    }
    case T::MouseButton: {
      const bool wheel = e.button == mouse_button::WHEEL_UP || e.button == mouse_button::WHEEL_DOWN || e.button == 6 ||
                         e.button == 7;
      Control* target = pick(e.position, false);
      // Wheel steps return before the press handling, so they neither move the focus nor capture
      // the pointer.
      if (wheel) {
        if (target && deliver(target, e, Route::Rise)) e.handled = true;
        return;
      }
      if (!e.pressed) {
        // The release goes to the control that took the press, not to the one under the pointer,
        // and only for the same button. Releasing another button falls through to the control
        // under the pointer.
        if (Control* p = pressed(); p && e.button == pressed_button_) {
          pressed_ = kInvalidObjectId;
          deliver(p, e, Route::Pointer);
          e.handled = true;
        } else if (target && deliver(target, e, Route::Pointer)) {
          e.handled = true;
        }
        return;
      }
      if (AcceptDialog* d = exclusive_dialog(); d && (!target || (target != d && !d->is_ancestor_of(target)))) {
        e.handled = true;  // modal: the press outside goes nowhere
        return;
      }
      if (!target) {
        // A press on empty canvas drops the focus but stays unhandled, so the game can still use
        // it.
        set_focus(nullptr);
        return;
      }
      // Focus goes to the nearest control up the chain that can take it; if there is none, the
      // focus stays where it was.
      for (Control* c = target; c; c = c->parent_control())
        if (c->focus_mode != FocusMode::None && c->can_process()) {
          c->grab_focus();
          break;
        }
      if (deliver(target, e, Route::Pointer)) {
        e.handled = true;
        if (!pressed()) {
          pressed_ = target->id();
          pressed_button_ = e.button;
        }
      }
      return;
    }
    case T::Touch:
      handle_touch(e);
      return;
    case T::Drag:
      handle_drag(e);
      return;
    case T::Magnify: {
      if (Control* target = pick(e.position, false); target && deliver(target, e, Route::Rise)) e.handled = true;
      return;
    }
    case T::Key:
    case T::TextInput: {
      // Checked before the focused control, so Escape closes the dialog even while a text field
      // inside it has the focus.
      if (e.type == T::Key && e.pressed && e.physical_key == key::ESCAPE)
        if (AcceptDialog* d = exclusive_dialog(); d && d->can_process()) {
          d->cancel();
          e.handled = true;
          return;
        }
      Control* f = focused();
      if (f && f->is_visible_in_tree() && deliver(f, e, Route::Key)) e.handled = true;
      // While a modal dialog is up the game hears no keys.
      if (AcceptDialog* d = exclusive_dialog(); d && d->can_process()) e.handled = true;
      return;
    }
    default:
      return;
  }
}

void Gui::handle_touch(InputEvent& e) {
  if (e.pressed) {
    // Recorded for every finger, including those on no control or blocked by a dialog, because
    // pinch detection needs all positions.
    finger_pos_[e.finger] = e.position;
    fingers_.erase(e.finger);  // a lift we never saw
    Control* target = pick(e.position, false);
    AcceptDialog* d = exclusive_dialog();
    if (d && (!target || (target != d && !d->is_ancestor_of(target)))) {
      e.handled = true;
      return;
    }
    if (target) {
      for (Control* c = target; c; c = c->parent_control())
        if (c->focus_mode != FocusMode::None && c->can_process()) {
          c->grab_focus();
          break;
        }
      if (deliver(target, e, Route::Pointer)) {
        fingers_[e.finger] = target->id();
        e.handled = true;
      }
    }
    return;
  }
  finger_pos_.erase(e.finger);
  auto it = fingers_.find(e.finger);
  if (it != fingers_.end()) {
    Control* owner = as_control(it->second);
    // The capture ends before the release is delivered. The lift counts as handled even if the
    // owner is gone, so the game does not see the end of a touch whose start it never got.
    fingers_.erase(it);
    if (owner) deliver(owner, e, Route::Pointer);
    e.handled = true;
  }
}

void Gui::handle_drag(InputEvent& e) {
  Control* owner = finger_owner(e.finger);
  // Kept apart from owner: a captured finger whose control was freed has owned true and owner
  // null, and its drags are still withheld from the game.
  const bool owned = fingers_.count(e.finger) != 0;
  auto me = finger_pos_.find(e.finger);
  // With no earlier position there is no distance to compare, so this drag only sets the starting
  // point.
  if (me == finger_pos_.end()) {
    finger_pos_[e.finger] = e.position;
  } else {
    const Vec2 before = me->second;
    me->second = e.position;
    if (finger_pos_.size() == 2) {
      int other = -1;
      for (auto& [f, p] : finger_pos_)
        if (f != e.finger) other = f;
      const Vec2 op = finger_pos_[other];
      const float d0 = glm::length(before - op), d1 = glm::length(e.position - op);
      Control* other_owner = finger_owner(other);
      const bool other_owned = fingers_.count(other) != 0;
      // Each drag gives the ratio of new to old distance: 100 to 120 pixels yields 1.2 at the
      // midpoint, and steps from both fingers multiply up. Distances under one pixel are skipped
      // to avoid huge ratios. Both fingers must belong to the same control, or both to none, so
      // holding a button while dragging elsewhere is no pinch.
      if (d0 >= 1.0f && d1 >= 1.0f && d0 != d1 && owned == other_owned && owner == other_owner) {
        InputEvent m;
        m.type = InputEvent::Type::Magnify;
        m.factor = d1 / d0;
        m.position = (e.position + op) * 0.5f;
        // A pinch on no control enters the tree as a new event of its own; one on a control is
        // sent straight to it.
        if (!owned) tree_->push_input(m);
        else if (owner) deliver(owner, m, Route::Rise);
      }
    }
  }
  // The plain drag is still delivered after any pinch step, so an owner receives both.
  if (owned) {
    if (owner) deliver(owner, e, Route::Pointer);
    e.handled = true;
  }
}

}  // namespace engine::ui

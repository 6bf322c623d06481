/*
 * Keeps each control's rectangle and ties it to its parent, its canvas layer and the tree's Gui. A
 * rectangle is held twice: as anchors plus offsets, from which layout_from_anchors() rebuilds it
 * when the parent size changes, and as the resulting pos_ and size_, relative to the parent
 * control. Setters update both, and rectangle changes end in set_rect_internal(), which reports a
 * new size. Lookups of the Gui, the parent control and the child controls are cached and checked
 * against the current tree on each call. Focus, hover and event acceptance are left to the Gui.
 */
#include "engine/ui/control.h"

#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"

namespace engine::ui {

namespace group {
// Membership is kept by the tree as nodes enter and leave, so the interface
// finds its layers and controls without walking the whole scene.
inline const std::string kControls = "__ui_controls";
inline const std::string kLayers = "__ui_layers";
}  // namespace group

CanvasLayer::CanvasLayer(std::string name, int layer) : Node(std::move(name)), layer_(layer) {
  add_to_group(group::kLayers);
}

Control::Control(std::string name) : Node(std::move(name)) { add_to_group(group::kControls); }

// Fields are copied by hand, so a new one must be added here or copies get its default. The cached
// Gui, parent and child pointers are not listed, because they belong to the source's place in the
// tree.
Control::Control(const Control& o)
    : Node(o),
      grow_horizontal(o.grow_horizontal),
      grow_vertical(o.grow_vertical),
      size_flags_horizontal(o.size_flags_horizontal),
      size_flags_vertical(o.size_flags_vertical),
      size_flags_stretch_ratio(o.size_flags_stretch_ratio),
      modulate(o.modulate),
      self_modulate(o.self_modulate),
      mouse_filter(o.mouse_filter),
      clip_contents(o.clip_contents),
      tooltip_text(o.tooltip_text),
      cursor_shape(o.cursor_shape),
      focus_mode(o.focus_mode),
      on_draw(o.on_draw),
      pos_(o.pos_),
      size_(o.size_),
      custom_min_(o.custom_min_),
      visible_(o.visible_) {
  for (int i = 0; i < 4; ++i) {
    anchor_[i] = o.anchor_[i];
    offset_[i] = o.offset_[i];
  }
}

void Control::_enter_tree() {
  // Make sure the tree routes input to the interface.
  gui_tree_ = nullptr;
  // Called for its side effect: with the cached tree cleared, this always reaches Gui::of() when
  // the control is in a tree.
  gui();
}

Gui* Control::gui() const {
  if (!tree()) return nullptr;
  if (gui_tree_ != tree()) {
    gui_tree_ = tree();
    gui_ = &Gui::of(*tree());
  }
  return gui_;
}

// The cast runs only when the parent pointer changes. A parent that is not a Control gives
// nullptr, so a control below a plain node counts as the top of its own chain.
Control* Control::parent_control() const {
  if (parent() != parent_seen_) {
    parent_seen_ = parent();
    parent_control_ = dynamic_cast<Control*>(parent_seen_);
  }
  return parent_control_;
}

// Compares the child pointers in order, so adding, removing or reordering children rebuilds the
// list; kids_dirty_ forces a rebuild even when they match. The returned reference is the cache
// itself: copy it before changing children inside a loop over it.
const std::vector<Control*>& Control::child_controls() const {
  const auto& ch = children();
  bool same = !kids_dirty_ && ch.size() == kids_seen_.size();
  for (std::size_t i = 0; same && i < ch.size(); ++i) same = ch[i].get() == kids_seen_[i];
  if (!same) {
    kids_dirty_ = false;
    kids_seen_.clear();
    kids_.clear();
    for (auto& c : ch) {
      kids_seen_.push_back(c.get());
      if (auto* cc = dynamic_cast<Control*>(c.get())) kids_.push_back(cc);
    }
  }
  return kids_;
}

CanvasLayer* Control::canvas_layer() const {
  for (Node* n = parent(); n; n = n->parent())
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) return l;
  return nullptr;
}

namespace {
// The size that anchors refer to. With neither a parent control nor a tree, a fixed size stands in
// so that anchors still resolve.
Vec2 parent_size_of(const Control& c) {
  if (Control* p = c.parent_control()) return p->size();
  if (Gui* g = c.gui()) return g->canvas_size();
  return Vec2(1152.0f, 648.0f);
}
}  // namespace

Vec2 Control::global_position() const {
  Vec2 p = pos_;
  for (Control* c = parent_control(); c; c = c->parent_control()) p += c->pos_;
  return p;
}

void Control::set_global_position(Vec2 p) {
  Control* par = parent_control();
  set_position(par ? p - par->global_position() : p);
}

// Both fields are stored before the signal, so a handler reads the new rectangle. A move alone
// emits nothing.
void Control::set_rect_internal(Vec2 pos, Vec2 size) {
  const bool resized_now = size != size_;
  pos_ = pos;
  size_ = size;
  if (resized_now) resized.emit();
}

// The inverse of layout_from_anchors(): offset = edge - anchor * parent size. With a parent 800
// wide, a right anchor of 1 and a right edge at 780, the offset is -20. When all anchors are 0 the
// parent size drops out and is not looked up.
void Control::offsets_from(const Rect2& r) {
  const bool anchored = anchor_[0] != 0 || anchor_[1] != 0 || anchor_[2] != 0 || anchor_[3] != 0;
  const Vec2 ps = anchored ? parent_size_of(*this) : Vec2(0.0f);
  offset_[SIDE_LEFT] = r.position.x - anchor_[SIDE_LEFT] * ps.x;
  offset_[SIDE_TOP] = r.position.y - anchor_[SIDE_TOP] * ps.y;
  offset_[SIDE_RIGHT] = r.position.x + r.size.x - anchor_[SIDE_RIGHT] * ps.x;
  offset_[SIDE_BOTTOM] = r.position.y + r.size.y - anchor_[SIDE_BOTTOM] * ps.y;
}

// The offsets keep the requested size, while the applied rectangle is raised to the minimum.
void Control::set_rect(const Rect2& r) {
  offsets_from(r);
  set_rect_internal(r.position, glm::max(r.size, combined_minimum_size()));
}

void Control::set_position(Vec2 p) { set_rect(Rect2(p, size_)); }
void Control::set_size(Vec2 s) { set_rect(Rect2(pos_, s)); }

// Unlike set_rect(), this applies no minimum; Container::fit_child() has already worked it into
// the rectangle.
void Control::fit_in_rect(const Rect2& r) {
  offsets_from(r);
  set_rect_internal(r.position, r.size);
}

// Minimums are asked for repeatedly up and down the tree, so each is computed once per layout
// pass. A change made during a pass shows only in a later one. Pass 0 never uses the cache.
Vec2 Control::combined_minimum_size() const {
  const std::uint32_t pass = Gui::layout_pass();
  if (pass != 0 && min_pass_ == pass) return min_cache_;
  Vec2 m = glm::max(custom_min_, minimum_size());
  min_cache_ = m;
  min_pass_ = pass;
  return m;
}

void Control::layout_from_anchors(Vec2 ps) {
  float l = anchor_[SIDE_LEFT] * ps.x + offset_[SIDE_LEFT];
  float t = anchor_[SIDE_TOP] * ps.y + offset_[SIDE_TOP];
  float r = anchor_[SIDE_RIGHT] * ps.x + offset_[SIDE_RIGHT];
  float b = anchor_[SIDE_BOTTOM] * ps.y + offset_[SIDE_BOTTOM];
  const Vec2 min = combined_minimum_size();
  // Widens a span that is below the minimum. For 100..120 with 50 needed, Begin gives 70..120,
  // Both 85..135, and otherwise 100..150.
  auto grow = [](float& lo, float& hi, float need, GrowDirection dir) {
    if (hi - lo >= need) return;
    const float extra = need - (hi - lo);
    if (dir == GrowDirection::Begin) lo -= extra;
    else if (dir == GrowDirection::Both) lo -= extra * 0.5f, hi += extra * 0.5f;
    else hi += extra;
  };
  grow(l, r, min.x, grow_horizontal);
  grow(t, b, min.y, grow_vertical);
  set_rect_internal(Vec2(l, t), Vec2(r - l, b - t));
}

// Changes the anchors only; offsets and the current rectangle stay as they are until the next
// layout.
void Control::set_anchors_preset(LayoutPreset p) {
  float l = 0, t = 0, r = 0, b = 0;
  switch (p) {
    case LayoutPreset::TopLeft: break;
    case LayoutPreset::TopRight: l = r = 1; break;
    case LayoutPreset::BottomLeft: t = b = 1; break;
    case LayoutPreset::BottomRight: l = r = t = b = 1; break;
    case LayoutPreset::CenterLeft: t = b = 0.5f; break;
    case LayoutPreset::CenterTop: l = r = 0.5f; break;
    case LayoutPreset::CenterRight: l = r = 1; t = b = 0.5f; break;
    case LayoutPreset::CenterBottom: l = r = 0.5f; t = b = 1; break;
    case LayoutPreset::Center: l = r = t = b = 0.5f; break;
    case LayoutPreset::LeftWide: b = 1; break;
    case LayoutPreset::TopWide: r = 1; break;
    case LayoutPreset::RightWide: l = r = 1; b = 1; break;
    case LayoutPreset::BottomWide: t = b = 1; r = 1; break;
    case LayoutPreset::VCenterWide: l = r = 0.5f; b = 1; break;
    case LayoutPreset::HCenterWide: t = b = 0.5f; r = 1; break;
    case LayoutPreset::FullRect: r = b = 1; break;
  }
  anchor_[SIDE_LEFT] = l;
  anchor_[SIDE_TOP] = t;
  anchor_[SIDE_RIGHT] = r;
  anchor_[SIDE_BOTTOM] = b;
}

void Control::set_anchors_and_offsets_preset(LayoutPreset p, float margin) {
  // Must come first, since the offsets below are chosen by the new anchors. For TopRight with
  // margin 10 and width 100, the horizontal offsets are -110 and -10, which in a parent 800 wide
  // gives 690..790. Growth is turned to Begin there, so a larger minimum extends inward. Centred
  // axes ignore the margin.
  set_anchors_preset(p);
  const Vec2 m = glm::max(combined_minimum_size(), size_);
  // Along each axis: a wide side fills (offsets = margins), otherwise the control
  // keeps its size at the anchor, pushed in by the margin.
  auto axis = [&](Side lo, Side hi, float size, GrowDirection& grow) {
    const float a0 = anchor_[lo], a1 = anchor_[hi];
    if (a0 != a1) {
      offset_[lo] = margin;
      offset_[hi] = -margin;
    } else if (a0 == 0) {
      offset_[lo] = margin;
      offset_[hi] = margin + size;
    } else if (a0 == 1) {
      offset_[lo] = -margin - size;
      offset_[hi] = -margin;
      grow = GrowDirection::Begin;
    } else {
      offset_[lo] = -size * 0.5f;
      offset_[hi] = size * 0.5f;
      grow = GrowDirection::Both;
    }
  };
  axis(SIDE_LEFT, SIDE_RIGHT, m.x, grow_horizontal);
  axis(SIDE_TOP, SIDE_BOTTOM, m.y, grow_vertical);
  layout_from_anchors(parent_size_of(*this));
}

void Control::set_visible(bool v) {
  if (v == visible_) return;
  // Stored before focus is released and input cancelled, so code run by those calls already sees
  // the control as hidden. The signal comes last, after that cleanup.
  visible_ = v;
  if (!v) {
    if (has_focus()) release_focus();
    _input_cancelled();
  }
  visibility_changed.emit();
}

// Hiding a control leaves its children's own flags alone, so the whole chain is checked, then the
// nearest canvas layer. Having no layer counts as visible.
bool Control::is_visible_in_tree() const {
  const Control* c = this;
  for (; c; c = c->parent_control())
    if (!c->visible_) return false;
  CanvasLayer* l = canvas_layer();
  return !l || l->is_visible();
}

void Control::grab_focus() {
  if (Gui* g = gui()) g->set_focus(this);
}

void Control::release_focus() {
  // Only the current holder may clear the focus, so a late call cannot take it from another
  // control.
  if (Gui* g = gui(); g && g->focused() == this) g->set_focus(nullptr);
}

bool Control::has_focus() const {
  Gui* g = gui();
  return g && g->focused() == this;
}

bool Control::is_hovered() const {
  Gui* g = gui();
  return g && g->hovered() == this;
}

void Control::accept_event() {
  if (Gui* g = gui()) g->accept();
}

}  // namespace engine::ui

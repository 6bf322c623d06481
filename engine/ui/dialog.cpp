/*
 * Builds accept and confirmation dialogs out of ordinary child nodes and routes their buttons to
 * two outcomes. The constructor creates the title, text and button row, and the accessors find
 * them again by name, so no child pointers are stored that a copy would have to remap. A pressed
 * button climbs to the nearest dialog above it and hands over its role, which ends in confirm() or
 * cancel(). popup_centered() only sets a flag and shows the dialog; the position is worked out in
 * _layout().
 */
#include "engine/ui/dialog.h"

#include "engine/ui/gui.h"
#include "engine/ui/theme.h"

namespace engine::ui {
namespace {

// A dialog's button reports to its dialog by role: no connection to copy.
class DialogButton : public Button {
  VM_NODE_CLASS(DialogButton)
public:
  DialogButton(std::string name, std::string text, AcceptDialog::Role role)
      : Button(std::move(name), std::move(text)), role_(role) {
    set_custom_minimum_size(Vec2(88, 0));
  }

protected:
  DialogButton(const DialogButton&) = default;
  void _pressed() override {
    // Button, row, body, dialog: the climb normally takes three steps, and the nearest dialog wins
    // when dialogs are nested.
    for (Node* n = parent(); n; n = n->parent())
      if (auto* d = dynamic_cast<AcceptDialog*>(n)) {
        d->_button(role_);
        return;
      }
  }

private:
  AcceptDialog::Role role_;
};

}  // namespace

AcceptDialog::AcceptDialog(std::string name) : Control(std::move(name)) {
  add_to_group(kGroup);
  shade_color = default_theme().dialog_shade;
  set_visible(false);
  auto* body = add<VBoxContainer>("Body");
  body->separation = 10;
  auto* title = body->add<Label>("Title");
  title->font_size = 20;
  title->horizontal_alignment = HAlign::Center;
  // Stays hidden until set_title() gets a non-empty text, so an untitled dialog shows no empty
  // label.
  title->hide();
  auto* text = body->add<Label>("Text");
  text->autowrap = true;
  text->size_flags_vertical = SIZE_EXPAND_FILL;
  auto* row = body->add<HBoxContainer>("Buttons");
  row->separation = 12;
  // The two expanding spacers have equal stretch ratios and share the spare width, which keeps the
  // buttons between them centred.
  row->add<Control>("SpacerLeft")->size_flags_horizontal = SIZE_EXPAND_FILL;
  row->add_child(std::make_unique<DialogButton>("OkButton", "OK", Role::Ok));
  row->add<Control>("SpacerRight")->size_flags_horizontal = SIZE_EXPAND_FILL;
}

void AcceptDialog::add_button(const std::string& name, const std::string& text, Role role) {
  HBoxContainer* row = button_row();
  // Before the right spacer.
  Node* b = row->add_child(std::make_unique<DialogButton>(name, text, role));
  // With SpacerLeft, OkButton, SpacerRight and the new button there are 4 children, so the button
  // moves to index 2 and SpacerRight is last again.
  row->move_child(b, row->child_count() - 2);
}

VBoxContainer* AcceptDialog::body() const { return find_child_of<VBoxContainer>("Body", false); }
Label* AcceptDialog::title_label() const { return body() ? body()->find_child_of<Label>("Title", false) : nullptr; }
Label* AcceptDialog::text_label() const { return body() ? body()->find_child_of<Label>("Text", false) : nullptr; }
HBoxContainer* AcceptDialog::button_row() const { return body() ? body()->find_child_of<HBoxContainer>("Buttons", false) : nullptr; }
Button* AcceptDialog::ok_button() const { return button_row() ? button_row()->find_child_of<Button>("OkButton", false) : nullptr; }

void AcceptDialog::set_title(const std::string& t) {
  if (Label* l = title_label()) {
    l->set_text(t);
    l->set_visible(!t.empty());
  }
}
std::string AcceptDialog::title() const { return title_label() ? title_label()->text() : std::string(); }
void AcceptDialog::set_text(const std::string& t) {
  if (Label* l = text_label()) l->set_text(t);
}
std::string AcceptDialog::text() const { return text_label() ? text_label()->text() : std::string(); }
void AcceptDialog::set_ok_button_text(const std::string& t) {
  if (Button* b = ok_button()) b->set_text(t);
}

void AcceptDialog::popup_centered(Vec2 min_size) {
  // Requests only ever grow the minimum, per axis: 300x100 followed by 200x150 leaves 300x150.
  if (min_size.x > 0 || min_size.y > 0) set_custom_minimum_size(glm::max(custom_minimum_size(), min_size));
  centered_ = true;
  show();
  if (Button* b = ok_button()) b->grab_focus();
}

void AcceptDialog::confirm() {
  // Hiding comes before the signal, so a handler may show the dialog again without it being closed
  // afterwards.
  if (hide_on_ok) hide();
  confirmed.emit();
}

void AcceptDialog::cancel() {
  hide();
  canceled.emit();
}

void AcceptDialog::_button(Role r) {
  if (r == Role::Ok) confirm();
  else cancel();
}

const StyleBox& dialog_style(const AcceptDialog& d) { return d.style ? *d.style : *default_theme().panel; }

Vec2 AcceptDialog::minimum_size() const {
  VBoxContainer* b = body();
  const StyleBox& s = dialog_style(*this);
  // The 24 pixels are the 12 per side that _layout() takes off around the body; change both
  // together.
  return (b ? b->combined_minimum_size() : Vec2(0.0f)) + s.minimum_size() + Vec2(24, 24);
}

void AcceptDialog::_layout() {
  if (centered_) {
    Control* p = parent_control();
    const Vec2 area = p ? p->size() : (gui() ? gui()->canvas_size() : Vec2(1152, 648));
    // Wrapped text needs a width to measure its height: start from 40 % of the area.
    const Vec2 min = combined_minimum_size();
    // For an 1152x648 area and a 300x120 minimum the width is 460.8, placed at (345, 264) after
    // flooring. The 480 cap applies from an area width of 1200.
    const Vec2 want(std::max(min.x, std::min(area.x * 0.4f, 480.0f)), min.y);
    fit_in_rect(Rect2(glm::floor((area - want) * 0.5f), want));
  }
  if (VBoxContainer* b = body()) b->fit_in_rect(dialog_style(*this).content_rect(Rect2(Vec2(0.0f), size())).grow(-12));
}

void AcceptDialog::_draw(Painter& p) {
  if (exclusive && shade_color.a > 0) {
    const Vec2 canvas = gui() ? gui()->canvas_size() : Vec2(1152, 648);
    // Drawing is relative to the dialog, so the negated global position brings the shade back to
    // the canvas origin. It precedes the panel, which must lie on top.
    p.draw_rect(Rect2(-global_position(), canvas), shade_color);
  }
  dialog_style(*this).draw(p, Rect2(Vec2(0.0f), size()));
}

ConfirmationDialog::ConfirmationDialog(std::string name) : AcceptDialog(std::move(name)) {
  // The base constructor has already built the button row that add_button() needs.
  add_button("CancelButton", "Cancel", Role::Cancel);
}

void ConfirmationDialog::set_cancel_button_text(const std::string& t) {
  if (Button* b = cancel_button()) b->set_text(t);
}

Button* ConfirmationDialog::cancel_button() const {
  return button_row() ? button_row()->find_child_of<Button>("CancelButton", false) : nullptr;
}

}  // namespace engine::ui

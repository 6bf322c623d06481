#pragma once
// Accept and confirmation dialogs: a panel with a title, a wrapped text and a
// row of buttons, centred on the canvas when shown with popup_centered(). An
// exclusive dialog (the default) takes every press outside it while shown, and
// Escape cancels it. To keep it working while the tree is paused, give it
// ProcessMode::Always.
#include <memory>
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"

namespace engine::ui {

class AcceptDialog : public Control {
  VM_NODE_CLASS(AcceptDialog)
public:
  static inline const std::string kGroup = "__ui_dialogs";
  explicit AcceptDialog(std::string name = "AcceptDialog");

  void set_title(const std::string& t);
  std::string title() const;
  void set_text(const std::string& t);
  std::string text() const;
  void set_ok_button_text(const std::string& t);
  bool exclusive = true;
  bool hide_on_ok = true;
  // Drawn over the whole canvas behind an exclusive dialog.
  Color shade_color;
  std::shared_ptr<StyleBox> style;  // nullptr: the theme's panel

  // Shows the dialog centred, at least `min_size` large.
  void popup_centered(Vec2 min_size = Vec2(0.0f));
  // What OK and Cancel (or Escape) do.
  void confirm();
  void cancel();

  Signal<> confirmed, canceled;

  Button* ok_button() const;
  Label* title_label() const;
  Label* text_label() const;
  HBoxContainer* button_row() const;

  Vec2 minimum_size() const override;
  bool _places_child(const Control*) const override { return true; }
  void _layout() override;
  void _draw(Painter& p) override;

  // Internal: a dialog button names its role.
  enum class Role { Ok, Cancel };
  void _button(Role r);

protected:
  AcceptDialog(const AcceptDialog&) = default;
  void add_button(const std::string& name, const std::string& text, Role role);
  VBoxContainer* body() const;

private:
  bool centered_ = false;
};

class ConfirmationDialog : public AcceptDialog {
  VM_NODE_CLASS(ConfirmationDialog)
public:
  explicit ConfirmationDialog(std::string name = "ConfirmationDialog");
  void set_cancel_button_text(const std::string& t);
  Button* cancel_button() const;

protected:
  ConfirmationDialog(const ConfirmationDialog&) = default;
};

}  // namespace engine::ui

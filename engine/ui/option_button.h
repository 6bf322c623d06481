#pragma once
// A drop-down selector: pressing it opens a list of its items over everything
// else; choosing one selects it and emits item_selected; a press outside the
// list closes it.
#include <string>
#include <vector>

#include "engine/ui/button.h"

namespace engine::ui {

class OptionButton : public Button {
  VM_NODE_CLASS(OptionButton)
public:
  explicit OptionButton(std::string name = "OptionButton");

  void add_item(const std::string& text, int id = -1);
  void clear();
  int item_count() const { return static_cast<int>(items_.size()); }
  std::string item_text(int index) const;
  int item_id(int index) const;
  int selected() const { return selected_; }
  int selected_id() const { return item_id(selected_); }
  // Selects without emitting item_selected (-1 selects nothing).
  void select(int index);
  // Selects as a choice from the list would, emitting item_selected.
  void choose(int index);

  bool is_popup_open() const;
  void show_popup();
  void close_popup();

  Signal<int> item_selected;

  Vec2 minimum_size() const override;
  void _draw(Painter& p) override;

protected:
  OptionButton(const OptionButton& o);
  void _pressed() override { show_popup(); }

private:
  struct Item {
    std::string text;
    int id;
  };
  std::vector<Item> items_;
  int selected_ = -1;
  ObjectId popup_ = kInvalidObjectId;
};

}  // namespace engine::ui

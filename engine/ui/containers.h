#pragma once
// Containers lay out their visible child controls: boxes in a row or column,
// grids, and a panel that fits its children inside its style box. A plain
// Control with SIZE_EXPAND is an expanding spacer. Also the simple leaf
// controls: Panel, ColorRect, TextureRect.
#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace engine::ui {

class Container : public Control {
  VM_NODE_CLASS(Container)
public:
  explicit Container(std::string name = "Container");
  bool _places_child(const Control*) const override { return true; }
  // Places `child` in `r` by its size flags (fill, or shrink to its minimum at
  // the begin, centre or end).
  static void fit_child(Control* child, const Rect2& r);

protected:
  Container(const Container&) = default;
  // Visible child controls.
  std::vector<Control*> layout_children() const;
};

class BoxContainer : public Container {
  VM_NODE_CLASS(BoxContainer)
public:
  enum class Alignment { Begin, Center, End };
  explicit BoxContainer(std::string name = "BoxContainer", bool vertical = false);
  bool vertical = false;
  float separation = 4;
  Alignment alignment = Alignment::Begin;
  Vec2 minimum_size() const override;
  void _layout() override;

protected:
  BoxContainer(const BoxContainer&) = default;
};

class HBoxContainer : public BoxContainer {
  VM_NODE_CLASS(HBoxContainer)
public:
  explicit HBoxContainer(std::string name = "HBoxContainer") : BoxContainer(std::move(name), false) {}

protected:
  HBoxContainer(const HBoxContainer&) = default;
};

class VBoxContainer : public BoxContainer {
  VM_NODE_CLASS(VBoxContainer)
public:
  explicit VBoxContainer(std::string name = "VBoxContainer") : BoxContainer(std::move(name), true) {}

protected:
  VBoxContainer(const VBoxContainer&) = default;
};

// Children fill rows of `columns` cells; a column is as wide as its widest child,
// a row as tall as its tallest. Columns (rows) holding a child that expands
// horizontally (vertically) share the spare space.
class GridContainer : public Container {
  VM_NODE_CLASS(GridContainer)
public:
  explicit GridContainer(std::string name = "GridContainer", int columns = 1);
  int columns() const { return columns_; }
  void set_columns(int c) { columns_ = std::max(1, c); }
  float h_separation = 4, v_separation = 4;
  Vec2 minimum_size() const override;
  void _layout() override;

protected:
  GridContainer(const GridContainer&) = default;

private:
  int columns_ = 1;
};

class PanelContainer : public Container {
  VM_NODE_CLASS(PanelContainer)
public:
  explicit PanelContainer(std::string name = "PanelContainer");
  std::shared_ptr<StyleBox> style;  // nullptr: the theme's panel
  const StyleBox& used_style() const;
  Vec2 minimum_size() const override;
  void _layout() override;
  void _draw(Painter& p) override;

protected:
  PanelContainer(const PanelContainer&) = default;
};

// Draws a style box; children follow their anchors.
class Panel : public Control {
  VM_NODE_CLASS(Panel)
public:
  explicit Panel(std::string name = "Panel") : Control(std::move(name)) {}
  std::shared_ptr<StyleBox> style;  // nullptr: the theme's panel
  void _draw(Painter& p) override;

protected:
  Panel(const Panel&) = default;
};

class ColorRect : public Control {
  VM_NODE_CLASS(ColorRect)
public:
  explicit ColorRect(std::string name = "ColorRect", Color c = Color(1, 1, 1, 1)) : Control(std::move(name)), color(c) {}
  Color color;
  void _draw(Painter& p) override { p.draw_rect(Rect2(Vec2(0.0f), size()), color); }

protected:
  ColorRect(const ColorRect&) = default;
};

class TextureRect : public Control {
  VM_NODE_CLASS(TextureRect)
public:
  enum class Stretch { Scale, Tile, Keep, KeepCentered, KeepAspect, KeepAspectCentered, KeepAspectCovered };
  explicit TextureRect(std::string name = "TextureRect");
  std::shared_ptr<Texture> texture;
  Stretch stretch_mode = Stretch::Scale;
  // When set, the texture's size is not a minimum size.
  bool ignore_texture_size = false;
  bool flip_h = false, flip_v = false;
  Vec2 minimum_size() const override;
  void _draw(Painter& p) override;

protected:
  TextureRect(const TextureRect&) = default;
};

}  // namespace engine::ui

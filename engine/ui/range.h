#pragma once
// Value ranges: the horizontal slider and the progress bar.
#include <memory>

#include "engine/text/font.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace engine::ui {

class Range : public Control {
  VM_NODE_CLASS(Range)
public:
  explicit Range(std::string name = "Range") : Control(std::move(name)) {}

  double min_value() const { return min_; }
  double max_value() const { return max_; }
  double step() const { return step_; }
  double value() const { return value_; }
  void set_min(double v);
  void set_max(double v);
  // 0 means continuous.
  void set_step(double s);
  // Clamped into the range and snapped to the step counted from the minimum;
  // emits `value_changed` when the value changes.
  void set_value(double v);
  void set_value_no_signal(double v) { value_ = snapped(v); }
  // 0..1 position of the value in the range.
  double ratio() const;
  void set_ratio(double r) { set_value(min_ + (max_ - min_) * r); }

  Signal<double> value_changed;

protected:
  Range(const Range& o) : Control(o), min_(o.min_), max_(o.max_), step_(o.step_), value_(o.value_) {}
  double snapped(double v) const;

private:
  double min_ = 0, max_ = 100, step_ = 1, value_ = 0;
};

class HSlider : public Range {
  VM_NODE_CLASS(HSlider)
public:
  explicit HSlider(std::string name = "HSlider");
  std::shared_ptr<StyleBox> track_style, fill_style;  // nullptr: the theme's
  float grabber_radius = 9;
  bool editable = true;

  bool is_dragging() const { return dragging_ >= -1; }
  bool is_interactive() const override { return true; }
  Vec2 minimum_size() const override { return {grabber_radius * 4, grabber_radius * 2 + 2}; }
  void _gui_input(InputEvent& e) override;
  void _draw(Painter& p) override;
  void _input_cancelled() override { dragging_ = -2; }

protected:
  HSlider(const HSlider& o) = default;

private:
  void set_from_x(float x);
  int dragging_ = -2;  // -1 mouse, >= 0 finger
};

class ProgressBar : public Range {
  VM_NODE_CLASS(ProgressBar)
public:
  explicit ProgressBar(std::string name = "ProgressBar");
  std::shared_ptr<StyleBox> background_style, fill_style;  // nullptr: the theme's
  bool show_percentage = true;
  std::shared_ptr<text::Font> font;
  int font_size = 0;
  Color font_color;

  Vec2 minimum_size() const override;
  void _draw(Painter& p) override;

protected:
  ProgressBar(const ProgressBar& o) = default;
};

}  // namespace engine::ui

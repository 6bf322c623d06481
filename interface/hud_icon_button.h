#pragma once
// A HUD launcher: the round-cornered square button that opens one module's panel
// (settings, camera view, shop, main objective, daily quests, minion camp). It is
// an ordinary button that draws its glyph in code, places itself by its kind every
// frame (so it follows a resized window), shows a caption with the key on desktop
// and, for the shop, glows while the shop has something affordable.
//
// The owner creates it, connects its press, adds it under its own canvas layer and
// then calls setup(). What a press does and when the launcher is hidden stay the
// owner's business.
#include <string>

#include "engine/ui/ui.h"

namespace game {

// Offered by the node that holds the shop launcher (the progression shop): asked
// every frame whether the launcher should glow.
class AffordableItems {
public:
  virtual ~AffordableItems() = default;
  virtual bool has_affordable_item() const = 0;
};

class HudIconButton : public engine::ui::Button {
  VM_NODE_CLASS(HudIconButton)
public:
  static constexpr float DESKTOP_SIDE = 54.0f;
  static constexpr float TOUCH_SIDE = 66.0f;
  // The screen margin of the corner launchers and the left edge of the slot columns.
  static constexpr float MARGIN = 16.0f;
  static constexpr float SLOT_LEFT = 22.0f;
  // The first slot row starts under the minimap, whose frame with its two lines
  // of text ends at y 253 (centre y 125, half size 88).
  static constexpr float SLOT_TOP = 265.0f;
  static constexpr float GAP = 12.0f;
  static constexpr float CAPTION_FONT = 13.0f;

  explicit HudIconButton(std::string name = "HudIconButton");

  // Takes the kind and the layout (touch when `mobile`), clears the text, sets the
  // tooltip, the pointing-hand cursor and the state boxes, adds the desktop caption,
  // then places itself. An unknown kind gets no tooltip, glyph or caption and stays
  // where its owner put it.
  void setup(const std::string& icon_kind, bool mobile);

  std::string kind;
  bool touch = false;
  double glow_time = 0.0;                // the shop's pulse clock, seconds
  bool affordable = false;               // the shop launcher glows

  // The caption under the button ("Caption"), desktop only; nullptr otherwise.
  engine::ui::Label* caption() const;
  float side() const { return touch ? TOUCH_SIDE : DESKTOP_SIDE; }
  // The glow ring now: 0.5 + 0.5 sin(3 t) swells the radius by 4 px and moves the
  // alpha between 0.35 and 0.85.
  float glow_pulse() const;
  float glow_radius() const;
  float glow_alpha() const;

  // The table of kinds. Empty texts for an unknown kind.
  static std::string tooltip_for(const std::string& kind);
  static std::string caption_for(const std::string& kind);
  // Where a launcher of `kind` stands on a screen of size `screen` (its top-left
  // corner); false for an unknown kind.
  static bool place_for(const std::string& kind, bool touch, engine::Vec2 screen, engine::Vec2& at);

  // Places the launcher for the current screen size.
  void place();
  void _draw(engine::ui::Painter& p) override;

protected:
  HudIconButton(const HudIconButton&) = default;
  void _process(double delta) override;

private:
  void draw_glyph(engine::ui::Painter& p) const;
};

}  // namespace game

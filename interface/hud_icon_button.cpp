/*
 * Turns a kind string into a launcher: one table row supplies its texts and slot, and an if-chain
 * on the same string picks its glyph. setup() stores the kind and layout that place(), the glow
 * and the drawing all read, so it has to run before they give useful results. After that each
 * frame refreshes the shop's glow state and recomputes the position from the current canvas size.
 * Drawing then layers the glow, the button box and the glyph, in that order.
 */
#include "interface/hud_icon_button.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "interface/mobile_controls.h"

namespace game {

using engine::Color;
using engine::Vec2;
namespace ui = engine::ui;

namespace {

// Slots count row by row through two columns: slot 3 is column 1, row 1. Slot 1 has no launcher,
// so the place beside the shop stays empty.
struct KindRow {
  const char* kind;
  const char* tooltip;
  const char* caption;
  int slot;  // -1: a corner launcher
};
constexpr KindRow kKinds[] = {
    {"settings", "Settings / Profile (F10)", "Settings\n[F10]", -1},
    {"view", "Change camera view (V)", "View [V]", -1},
    {"shop", "Equipment and skills shop (P)", "Shop [P]", 0},
    {"objective", "Main objective (O)", "Goal [O]", 2},
    {"daily", "Daily quests (K)", "Daily [K]", 3},
    {"minions", "Minion camp (N)", "Minions [N]", 4},
};

// Matches the whole string, case included. The nullptr for an unknown kind becomes empty texts or
// a false return in the callers.
const KindRow* row_of(const std::string& kind) {
  for (const KindRow& r : kKinds)
    if (kind == r.kind) return &r;
  return nullptr;
}

// One caption line under a desktop launcher, with its gap.
constexpr float kCaptionLine = 16.0f;
// Slot columns are a little wider than the buttons so that captions such as
// "Minions [N]" stay clear of their neighbours.
constexpr float kDesktopColumn = HudIconButton::DESKTOP_SIDE + 18.0f;
constexpr float kTouchColumn = HudIconButton::TOUCH_SIDE + HudIconButton::GAP;

const Color kGlow{1.0f, 0.78f, 0.32f, 1.0f};
const Color kDartGreen{0.44f, 0.83f, 0.48f, 1.0f};
const Color kCoin{0.89f, 0.73f, 0.29f, 1.0f};
const Color kCoinSlot{0.24f, 0.17f, 0.05f, 1.0f};

float rad(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }
// Screen y grows downward, so 90 degrees points down and rising angles run clockwise.
Vec2 polar(Vec2 c, float r, float degrees) { return c + r * Vec2(std::cos(rad(degrees)), std::sin(rad(degrees))); }

}  // namespace

HudIconButton::HudIconButton(std::string name) : ui::Button(std::move(name)) {}

std::string HudIconButton::tooltip_for(const std::string& k) {
  const KindRow* r = row_of(k);
  return r ? r->tooltip : "";
}

std::string HudIconButton::caption_for(const std::string& k) {
  const KindRow* r = row_of(k);
  return r ? r->caption : "";
}

// Leaves `at` unwritten when it returns false, so the caller must test the result first. On a
// 1280-wide desktop screen, settings lands at (1210, 16) and view at (1210, 110).
bool HudIconButton::place_for(const std::string& k, bool touch_layout, Vec2 screen, Vec2& at) {
  const KindRow* r = row_of(k);
  if (!r) return false;
  const float s = touch_layout ? TOUCH_SIDE : DESKTOP_SIDE;
  if (r->slot < 0) {
    at.x = screen.x - MARGIN - s;
    at.y = MARGIN;
    // The view launcher stands under the settings launcher and its two-line caption.
    if (k == "view") at.y += s + (touch_layout ? GAP : 2.0f * kCaptionLine + 8.0f);
    return true;
  }
  int col = r->slot % 2, row = r->slot / 2;
  const float row_pitch = s + (touch_layout ? GAP : kCaptionLine + GAP);
  const float column = touch_layout ? kTouchColumn : kDesktopColumn;
  auto place = [&] {
    at.x = SLOT_LEFT + static_cast<float>(col) * column;
    at.y = SLOT_TOP + static_cast<float>(row) * row_pitch;
  };
  place();
  // On a short touch screen a low row would reach the movement stick: its slot moves
  // beside the row above, past the two columns.
  if (touch_layout) {
    // For example, minions (slot 4) starts at (22, 421) on touch. If that reaches the stick it
    // tries column 2, row 1, at (178, 343), and then column 4, row 0, at (334, 265).
    const MobileControls::Circle stick = MobileControls::stick_circle(screen);
    auto reaches_stick = [&] {
      // Clamping the stick's centre to the button square gives the square's closest point, so the
      // test keeps a full GAP between the stick's rim and the button's edge.
      const Vec2 nearest = glm::clamp(stick.center, at, at + Vec2(s));
      return glm::distance(nearest, stick.center) < stick.radius + GAP;
    };
    // Row 0 is the last resort: the loop ends there even if the button still reaches the stick.
    // place() must rerun on each pass because the test reads `at`.
    while (row > 0 && reaches_stick()) {
      col += 2;
      --row;
      place();
    }
  }
  return true;
}

ui::Label* HudIconButton::caption() const { return find_child_of<ui::Label>("Caption", false); }

void HudIconButton::setup(const std::string& icon_kind, bool mobile) {
  kind = icon_kind;
  touch = mobile;
  set_text("");
  tooltip_text = tooltip_for(kind);
  cursor_shape = ui::CursorShape::PointingHand;
  FantasyUi::decorate(*this);
  // Runs after decorate() so that these corners and margins are the final ones. Boxes of another
  // type keep their shape but still lose their margins.
  for (auto* box : {&style_normal, &style_hover, &style_pressed, &style_disabled, &style_focus}) {
    if (!*box) continue;
    auto* flat_box = dynamic_cast<ui::StyleBoxFlat*>(box->get());
    if (flat_box) flat_box->set_corner_radius_all(touch ? 14.0f : 11.0f);
    (*box)->set_content_margin_all(0);
  }
  const float s = side();
  set_custom_minimum_size(Vec2(s));
  set_size(Vec2(s));
  // Calling setup() again must not leave two captions, and a change to touch must leave none, so
  // the old one goes before the new one is considered.
  if (ui::Label* old = caption()) old->free_now();
  const std::string text = caption_for(kind);
  if (!touch && !text.empty()) {
    ui::Label* c = FantasyUi::label(this, text, static_cast<int>(CAPTION_FONT));
    // caption() finds the label by this name; without it place() would not position the label and
    // a later setup() would not remove it.
    c->set_name("Caption");
    c->horizontal_alignment = ui::HAlign::Center;
    c->mouse_filter = ui::MouseFilter::Ignore;
  }
  set_process(true);
  place();
}

void HudIconButton::place() {
  const float s = side();
  if (ui::Label* c = caption()) {
    // Centred under the button, however wide its text.
    const Vec2 need = c->combined_minimum_size();
    const float w = std::max(s, need.x);
    // The offset is relative to the button and goes negative for wide text: an 80-wide caption
    // under a 54-wide button starts at x = -13.
    c->set_position(Vec2(std::round((s - w) * 0.5f), s + 3.0f));
    c->set_size(Vec2(w, need.y));
  }
  const Vec2 screen = engine::ui::Gui::canvas_size_of(*this);
  Vec2 at;
  if (place_for(kind, touch, screen, at)) set_position(at);
}

// The direct parent must implement AffordableItems; otherwise `affordable` keeps its last value.
// The clock runs even while nothing is affordable, so the glow can appear at any point of its
// pulse.
void HudIconButton::_process(double delta) {
  if (kind == "shop") {
    if (const auto* shop = dynamic_cast<const AffordableItems*>(parent())) {
      affordable = shop->has_affordable_item();
      glow_time += delta;
    }
  }
  place();
}

// One pulse lasts 2π/3, about 2.1 seconds. On desktop the radius moves between 32 and 36.
float HudIconButton::glow_pulse() const { return 0.5f + 0.5f * static_cast<float>(std::sin(3.0 * glow_time)); }
float HudIconButton::glow_radius() const { return side() * 0.5f + 5.0f + 4.0f * glow_pulse(); }
float HudIconButton::glow_alpha() const { return affordable ? 0.35f + 0.5f * glow_pulse() : 0.0f; }

void HudIconButton::_draw(ui::Painter& p) {
  const Vec2 c = size() * 0.5f;
  // The ring is drawn before the button so that the box and glyph lie on top of it. The wider,
  // fainter outline softens its edge.
  if (affordable) {
    const float a = glow_alpha();
    p.draw_circle_outline(c, glow_radius() + 2.0f, kGlow.with_alpha(a * 0.3f), 8.0f);
    p.draw_circle_outline(c, glow_radius(), kGlow.with_alpha(a), 3.5f);
  }
  ui::Button::_draw(p);
  draw_glyph(p);
}

void HudIconButton::draw_glyph(ui::Painter& p) const {
  const Vec2 c = size() * 0.5f;
  const float k = side() / DESKTOP_SIDE;  // glyphs are laid out for the desktop size
  const Color ink = is_disabled() ? FantasyUi::IVORY.with_alpha(0.45f) : FantasyUi::IVORY;
  // Takes offsets from the centre in desktop units; on touch k is 66/54, about 1.22. Radii and
  // line widths need the same factor by hand.
  auto at = [&](float x, float y) { return c + Vec2(x, y) * k; };
  const float w = 2.6f * k;
  if (kind == "settings") {
    p.draw_circle_outline(c, 9.5f * k, ink, 3.0f * k);
    p.draw_circle_outline(c, 3.6f * k, ink, 2.2f * k);
    for (int i = 0; i < 8; ++i) {
      const float a = 45.0f * static_cast<float>(i);
      p.draw_line(polar(c, 10.5f * k, a), polar(c, 15.0f * k, a), ink, 4.2f * k);
    }
  } else if (kind == "view") {
    // Open on the left; the head rides the arc at the upper right, pointing on.
    p.draw_arc(c, 12.5f * k, rad(210.0f), rad(510.0f), ink, w, 40);
    const Vec2 head = polar(c, 12.5f * k, 315.0f);
    // The tangent of the arc in the direction of rising angle, here down and to the right; `n` is
    // its perpendicular and spreads the base of the arrowhead.
    const Vec2 dir = glm::normalize(Vec2(-std::sin(rad(315.0f)), std::cos(rad(315.0f))));
    const Vec2 n(-dir.y, dir.x);
    p.draw_polygon({head + dir * 6.0f * k, head + n * 5.0f * k - dir * 2.0f * k, head - n * 5.0f * k - dir * 2.0f * k},
                   ink);
  } else if (kind == "objective") {
    p.draw_circle_outline(c, 14.0f * k, ink, w);
    p.draw_circle_outline(c, 7.5f * k, ink, w);
    const Vec2 tip = at(-2.0f, 2.0f), tail = at(14.0f, -14.0f);
    const Vec2 dir = glm::normalize(tail - tip), n(-dir.y, dir.x);
    // The shaft starts 4 units behind the tip, inside the 6-unit head, so its thick end does not
    // blunt the point.
    p.draw_line(tip + dir * 4.0f * k, tail, kDartGreen, 2.8f * k);
    p.draw_polygon({tip, tip + dir * 6.0f * k + n * 3.2f * k, tip + dir * 6.0f * k - n * 3.2f * k}, kDartGreen);
    p.draw_line(tail, tail - dir * 5.0f * k + n * 4.0f * k, kDartGreen, 2.2f * k);
    p.draw_line(tail, tail - dir * 5.0f * k - n * 4.0f * k, kDartGreen, 2.2f * k);
  } else if (kind == "daily") {
    for (int i = -1; i <= 1; ++i) {
      const float y = 9.0f * static_cast<float>(i);
      p.draw_polyline({at(-13.0f, y), at(-10.0f, y + 3.0f), at(-5.0f, y - 3.5f)}, ink, 2.4f * k);
      p.draw_line(at(-1.0f, y), at(13.0f, y), ink, 2.4f * k);
    }
  } else if (kind == "minions") {
    // Heads close over wide shoulders, so the pair never reads as a face.
    p.draw_circle(at(-6.5f, -6.5f), 5.6f * k, ink);
    p.draw_circle(at(6.5f, -6.5f), 5.6f * k, ink);
    p.draw_arc(at(0.0f, 16.0f), 15.5f * k, rad(198.0f), rad(342.0f), ink, 5.0f * k, 24);
  } else if (kind == "shop") {
    p.draw_arc(at(-2.0f, -6.0f), 6.0f * k, rad(180.0f), rad(360.0f), ink, w, 16);
    p.draw_polyline({at(-13.0f, -6.0f), at(9.0f, -6.0f), at(11.0f, 13.0f), at(-15.0f, 13.0f)}, ink, w, true);
    // The dark disc goes first and is 1.2 units larger than the coin, which leaves a rim that
    // separates the coin from the bag's outline.
    p.draw_circle(at(8.0f, 9.0f), 8.0f * k, kCoinSlot);
    p.draw_circle(at(8.0f, 9.0f), 6.8f * k, kCoin);
    p.draw_line(at(4.2f, 9.0f), at(11.8f, 9.0f), kCoinSlot, 1.8f * k);
  }
}

}  // namespace game

/*
 * Builds 64 x 64 game icons from SVG text and shares each finished texture through one cache. A
 * request becomes a key of kind, tier and flag; on a miss the catalogue picks a drawing function,
 * svg wraps its fragment in a document, and the result is rasterised, checked for size and stored.
 * Padlocked icons follow the same path but are composed from pictures that get_icon supplies. The
 * drawing functions keep no state and share one signature, so an icon depends on its arguments
 * alone. Nothing has to be set up first, since the cache is made on first use.
 */
#include "interface/item_icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <tuple>
#include <type_traits>

#include "core/sword_design.h"
#include "engine/render/image_io.h"
#include "engine/render/svg.h"

namespace game::item_icons {

namespace {

// The sword tiers' colours and shape numbers come from the held sword's design
// (64 x 64 grid, y down, the hilt's lower end at (32, 52)).
const std::string kGold(sword_design::GOLD);
// Held as a std::string because the drawings pass it to %s through c_str(), which guarantees a
// closing null.
const std::string kHighlight(sword_design::HIGHLIGHT);
constexpr const char* kPale = "#efe9dc";
constexpr const char* kCyan = "#3fd7e8";
constexpr const char* kInk = "#2b2f36";

using sword_design::clamp_tier;
// Copies the profile colour into an owning string, so that callers can take c_str() from it. That
// string has to outlive the format call: armor and suit keep it in a local, while the temporary in
// sword lasts until the end of its full expression.
std::string tier_hex(int tier) { return std::string(sword_design::profile(tier).color); }

// Measures first and writes second: snprintf without a buffer returns the length, not counting the
// terminator, and the second call fills a string of exactly that size. An empty text and an
// encoding error both give an empty string. Percent signs count only in the format text, so
// anything may stand in an argument passed through %s.
std::string format(const char* fmt, auto... args) {
  // A std::string can't be read by %s through a C variadic call, so it is stopped here at compile
  // time; pass its c_str(). The arguments are not compared with the format, so %g still needs a
  // double and %d an int.
  static_assert(((std::is_arithmetic_v<decltype(args)> || std::is_pointer_v<decltype(args)>) && ...),
                "printf arguments must be numbers or C strings");
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  // The size passed counts the terminator, which lands on the string's own closing null; without
  // the + 1 the last character would be cut off.
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

// A point on a circle; angles in degrees, clockwise on screen from +x.
struct Pt {
  double x, y;
};
// With y growing downwards, -90 degrees is the top of the circle. Angles past 360 wrap by
// themselves: 480 gives the same point as 120.
Pt on_circle(double cx, double cy, double r, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

// The sword family: blade, cross-guard, grip and highlight from the tier's
// profile, scaled about the grip's end (32, 60).
std::string sword(int tier, bool control) {
  const sword_design::Profile& p = sword_design::profile(tier);
  // half_width is measured from the centre line x = 32, while guard_left and guard_right are x
  // positions on the grid and tip is a y position, so a smaller tip means a longer blade.
  const double hw = p.half_width, tip = p.tip, gl = p.guard_left, gr = p.guard_right;
  double sx, sy;
  if (control) {
    // Gives each tier nearly the same height on a button. The pivot stays at y = 60 and the tip
    // moves to 60 - 52 * (60 - tip) / (62 - tip): tip 10 gives scale 1 and stays at 10, while tip
    // 0 gives scale 0.8387 and lands at about 9.7. The 2 extra units keep the tip a little short
    // of the full 52.
    sx = sy = 52.0 / (62.0 - tip);
  } else {
    // A display keeps the tiers' relative sizes, so a larger size_scale gives a larger picture.
    // The top tier is then stretched in height alone and keeps its width.
    sx = sy = p.size_scale / 2.7;
    if (p.tier == sword_design::MAX_TIER) sy *= sword_design::TOP_TIER_HEIGHT_STRETCH;
  }
  std::string s = format("<g transform=\"translate(32 60) scale(%.4f %.4f) translate(-32 -60)\">", sx, sy);
  // Runs from the lower left up to the shoulder, over the point and down the right side, with the
  // shoulders 10 units below the tip. With half width 4 and tip 6 the corners are 28 45, 28 16, 32
  // 6, 36 16 and 36 45. The arguments must stay in the order of the format marks.
  s += format(
      "<path d=\"M%g 45 L%g %g L32 %g L%g %g L%g 45 Z\" fill=\"%s\" stroke=\"%s\" stroke-width=\"1\" "
      "stroke-linejoin=\"round\"/>",
      32 - hw, 32 - hw, tip + 10, tip, 32 + hw, tip + 10, 32 + hw, tier_hex(tier).c_str(), kInk);
  s += format("<path d=\"M32 %g V39\" stroke=\"%s\" stroke-width=\"2\"/>", tip + 5, kHighlight.c_str());
  // Guard and grip are painted last, so that they cover the blade's lower edge at y = 45: the
  // guard's stroke of 5 around y = 44 reaches from 41.5 to 46.5.
  s += format("<path d=\"M%g 44 H%g M32 47 V58\" stroke=\"%s\" stroke-width=\"5\"/>", gl, gr, kGold.c_str());
  s += "</g>";
  return s;
}

// Both arguments stay unnamed because this picture is the same for all tiers and uses; they are
// still needed so that the function fits Drawing and can stand in the catalogue.
std::string planks(int, bool) {
  return "<g stroke=\"#6b4a2b\" stroke-width=\"1.5\">"
         "<rect x=\"9\" y=\"11\" width=\"40\" height=\"12\" rx=\"2\" fill=\"#d6a86f\"/>"
         "<rect x=\"17\" y=\"26\" width=\"40\" height=\"12\" rx=\"2\" fill=\"#c8955c\"/>"
         "<rect x=\"6\" y=\"41\" width=\"40\" height=\"12\" rx=\"2\" fill=\"#ddb47e\"/></g>"
         "<path d=\"M13 16h13M30 19h14M21 31h15M40 34h12M10 46h17M31 49h11\" stroke=\"#8d6238\" "
         "stroke-width=\"1.3\" stroke-linecap=\"round\"/>";
}

std::string blocks(int, bool) {
  return "<g stroke=\"#4e5459\" stroke-width=\"1.5\" stroke-linejoin=\"round\">"
         "<rect x=\"5\" y=\"15\" width=\"17\" height=\"16\" rx=\"1.5\" fill=\"#a3a9af\"/>"
         "<rect x=\"23.5\" y=\"15\" width=\"17\" height=\"16\" rx=\"1.5\" fill=\"#8f959b\"/>"
         "<rect x=\"42\" y=\"15\" width=\"17\" height=\"16\" rx=\"1.5\" fill=\"#9ba1a7\"/>"
         "<rect x=\"5\" y=\"33\" width=\"8\" height=\"16\" rx=\"1.5\" fill=\"#959ba1\"/>"
         "<rect x=\"14.5\" y=\"33\" width=\"17\" height=\"16\" rx=\"1.5\" fill=\"#a7adb3\"/>"
         "<rect x=\"33\" y=\"33\" width=\"17\" height=\"16\" rx=\"1.5\" fill=\"#8c9298\"/>"
         "<rect x=\"51.5\" y=\"33\" width=\"7.5\" height=\"16\" rx=\"1.5\" fill=\"#a0a6ac\"/></g>"
         "<path d=\"M8 18h10M27 18h9M45 18h10M18 36h10M36 36h10\" stroke=\"#c3c8cc\" stroke-width=\"1.2\" "
         "stroke-linecap=\"round\"/>";
}

std::string glider(int, bool) {
  return "<path d=\"M32 9 L59 46 L32 39 L5 46 Z\" fill=\"#d8c08e\" stroke=\"#7a6540\" stroke-width=\"1.5\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M32 13 L13 44M32 13 L51 44M20 40 L44 40\" stroke=\"#5c4a2e\" stroke-width=\"1.6\" "
         "stroke-linecap=\"round\"/>"
         "<path d=\"M32 9 V53\" stroke=\"#3b3128\" stroke-width=\"3.2\" stroke-linecap=\"round\"/>";
}

std::string bow(int, bool) {
  // The curved limb is drawn twice, 6 wide in dark brown and then 3.5 wide in a lighter one, which
  // leaves a rim of 1.25 units on each side. Both copies of the path must change together.
  return "<path d=\"M25 7 V57\" stroke=\"#e6dcc4\" stroke-width=\"1.4\"/>"
         "<path d=\"M25 7 Q1 32 25 57\" fill=\"none\" stroke=\"#5e3a1c\" stroke-width=\"6\" stroke-linecap=\"round\"/>"
         "<path d=\"M25 7 Q1 32 25 57\" fill=\"none\" stroke=\"#a86f3c\" stroke-width=\"3.5\" "
         "stroke-linecap=\"round\"/>"
         "<path d=\"M12 32 H52\" stroke=\"#c9b48a\" stroke-width=\"2.4\" stroke-linecap=\"round\"/>"
         "<path d=\"M60 32 L50 26.5 L50 37.5 Z\" fill=\"#b8c4cc\" stroke=\"#4e5459\" stroke-width=\"1\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M11 32 L6 27M11 32 L6 37M16 32 L11 27M16 32 L11 37\" stroke=\"#d9534a\" stroke-width=\"2\" "
         "stroke-linecap=\"round\"/>";
}

std::string boots(int, bool) {
  return "<path d=\"M19 7 H37 V33 L50 37 Q57 39 57 46 V52 H15 Q13 52 13 49 L18 30 Z\" fill=\"#8a5a33\" "
         "stroke=\"#4a2e18\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>"
         "<rect x=\"18\" y=\"7\" width=\"20\" height=\"5\" rx=\"1\" fill=\"#a06d42\" stroke=\"#4a2e18\" "
         "stroke-width=\"1.2\"/>"
         "<path d=\"M14 47.5 H57\" stroke=\"#2f1c0d\" stroke-width=\"3\"/>"
         "<path d=\"M28 16 L37 18M28 22 L37 24M28 28 L37 30M36 33 L42 35\" stroke=\"#e2c79c\" "
         "stroke-width=\"1.7\" stroke-linecap=\"round\"/>";
}

std::string fish(int, bool) {
  return "<path d=\"M7 32 Q22 13 40 24 L56 13 Q51 32 56 51 L40 40 Q22 51 7 32 Z\" fill=\"#2fa6a0\" "
         "stroke=\"#1b5f5c\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>"
         "<path d=\"M23 21 Q30 13 37 21\" fill=\"#238983\" stroke=\"#1b5f5c\" stroke-width=\"1.2\"/>"
         "<path d=\"M21 25 Q25 32 21 39\" fill=\"none\" stroke=\"#1b5f5c\" stroke-width=\"1.4\"/>"
         "<path d=\"M26 36 Q33 38 40 35\" fill=\"none\" stroke=\"#5fd0c8\" stroke-width=\"1.2\"/>"
         "<circle cx=\"14.5\" cy=\"30\" r=\"2.7\" fill=\"#0f1d1c\"/>";
}

std::string wood(int, bool) {
  // The log is drawn level and then turned as one group, 35 degrees anticlockwise about the canvas
  // centre, so its parts keep fitting together if the angle changes.
  return "<g transform=\"rotate(-35 32 32)\">"
         "<rect x=\"6\" y=\"21\" width=\"48\" height=\"22\" rx=\"5\" fill=\"#7a4e2c\" stroke=\"#3f2714\" "
         "stroke-width=\"1.6\"/>"
         "<path d=\"M12 27 H40M16 37 H46M22 32 H34\" stroke=\"#5a371c\" stroke-width=\"1.5\" "
         "stroke-linecap=\"round\"/>"
         "<ellipse cx=\"53\" cy=\"32\" rx=\"6\" ry=\"11\" fill=\"#e3c08d\" stroke=\"#3f2714\" stroke-width=\"1.6\"/>"
         "<ellipse cx=\"53\" cy=\"32\" rx=\"3\" ry=\"5.5\" fill=\"none\" stroke=\"#b0804b\" stroke-width=\"1.3\"/>"
         "</g>";
}

std::string herb(int, bool) {
  return "<path d=\"M32 58 Q29 40 34 12\" fill=\"none\" stroke=\"#3f7d2e\" stroke-width=\"3\" "
         "stroke-linecap=\"round\"/>"
         "<path d=\"M31 42 Q11 40 8 23 Q28 22 31 42 Z\" fill=\"#5cb546\" stroke=\"#2f6b22\" stroke-width=\"1.4\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M33 31 Q51 31 56 13 Q36 11 33 31 Z\" fill=\"#6cc653\" stroke=\"#2f6b22\" stroke-width=\"1.4\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M30 41 Q20 34 13 26M34 30 Q43 23 52 16\" fill=\"none\" stroke=\"#2f6b22\" "
         "stroke-width=\"1.2\" stroke-linecap=\"round\"/>";
}

// A padlock outline on a dark body, so that it reads as a badge over any icon.
std::string padlock(bool open) {
  const char* ink = open ? "#86d4aa" : "#d0b38d";
  // The shackle is drawn 9 wide in dark ink and then 5 wide in colour, leaving a rim of 2 units,
  // so both copies must pick the same path. Closed, both legs reach down to y = 30; open, the
  // right leg stops at y = 19, clear of the body.
  std::string s = format(
      "<path d=\"%s\" fill=\"none\" stroke=\"#1c1a16\" stroke-width=\"9\" stroke-linecap=\"round\"/>"
      "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"5\" stroke-linecap=\"round\"/>",
      open ? "M20 30 V15 A10 10 0 0 1 40 15 V19" : "M20 30 V21 A12 12 0 0 1 44 21 V30",
      open ? "M20 30 V15 A10 10 0 0 1 40 15 V19" : "M20 30 V21 A12 12 0 0 1 44 21 V30", ink);
  // The body is painted after the shackle to cover the leg ends: its edge is at y = 29 and its
  // outline starts at 26.5. When purchase_icon shrinks the padlock from 64 to 28 pixels, a stroke
  // of 5 still comes out about 2.2 pixels wide.
  s += format(
      "<rect x=\"12\" y=\"29\" width=\"40\" height=\"29\" rx=\"5\" fill=\"#1c1a16\" fill-opacity=\"0.88\" "
      "stroke=\"%s\" stroke-width=\"5\"/>"
      "<circle cx=\"32\" cy=\"41\" r=\"3.6\" fill=\"%s\"/><path d=\"M32 43 V50\" stroke=\"%s\" "
      "stroke-width=\"3.2\" stroke-linecap=\"round\"/>",
      ink, ink, ink);
  return s;
}
std::string locked(int, bool) { return padlock(false); }
std::string unlocked(int, bool) { return padlock(true); }

std::string armor(int tier, bool) {
  const std::string c = tier_hex(tier);
  return format(
      "<path d=\"M22 9 L32 13 L42 9 L54 16 L59 33 L50 35 L48 27 V54 Q32 59 16 54 V27 L14 35 L5 33 L10 16 Z\" "
      "fill=\"%s\" stroke=\"%s\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>"
      "<path d=\"M16 27 L14 35M48 27 L50 35\" stroke=\"%s\" stroke-width=\"1.2\" stroke-opacity=\"0.6\"/>"
      "<path d=\"M23 10.5 L32 25 L41 10.5\" fill=\"none\" stroke=\"%s\" stroke-width=\"2.8\" "
      "stroke-linejoin=\"round\"/>"
      "<path d=\"M32 25 V56\" stroke=\"%s\" stroke-width=\"1.8\"/>",
      c.c_str(), kInk, kInk, kHighlight.c_str(), kHighlight.c_str());
}

std::string suit(int tier, bool) {
  const std::string c = tier_hex(tier);
  // The three large shapes each take a pair of arguments, tier colour then ink, followed by ink
  // for the ellipse and the highlight for the centre line. Painting order matters: the later
  // shapes hide the joins of the earlier ones.
  return format(
      "<path d=\"M23 21 L11 45 L17 47 L25 33 Z M41 21 L53 45 L47 47 L39 33 Z\" fill=\"%s\" stroke=\"%s\" "
      "stroke-width=\"1.5\" stroke-linejoin=\"round\"/>"
      "<path d=\"M22 19 H42 L50 58 Q32 62 14 58 Z\" fill=\"%s\" stroke=\"%s\" stroke-width=\"1.6\" "
      "stroke-linejoin=\"round\"/>"
      "<path d=\"M32 3 Q19 3 19 17 L22 23 H42 L45 17 Q45 3 32 3 Z\" fill=\"%s\" stroke=\"%s\" "
      "stroke-width=\"1.6\" stroke-linejoin=\"round\"/>"
      "<ellipse cx=\"32\" cy=\"15\" rx=\"6.5\" ry=\"7.5\" fill=\"%s\" fill-opacity=\"0.7\"/>"
      "<path d=\"M32 23 V60\" stroke=\"%s\" stroke-width=\"1.8\"/>",
      c.c_str(), kInk, c.c_str(), kInk, c.c_str(), kInk, kInk, kHighlight.c_str());
}

std::string mining(int, bool) {
  return "<path d=\"M13 55 L43 18\" stroke=\"#4a2e18\" stroke-width=\"7\" stroke-linecap=\"round\"/>"
         "<path d=\"M13 55 L43 18\" stroke=\"#8f5e35\" stroke-width=\"4\" stroke-linecap=\"round\"/>"
         "<path d=\"M21 7 Q52 1 58 35 Q44 17 21 7 Z\" fill=\"#b9dcf0\" stroke=\"#3f5f75\" stroke-width=\"1.6\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M27 8 Q47 6 53 24\" fill=\"none\" stroke=\"#e9f6ff\" stroke-width=\"1.4\" "
         "stroke-linecap=\"round\"/>";
}

std::string stamina(int, bool) {
  return "<path d=\"M38 4 L13 37 H30 L24 60 L51 25 H34 Z\" fill=\"#f4d03f\" stroke=\"#7d630a\" "
         "stroke-width=\"1.6\" stroke-linejoin=\"round\"/>";
}

std::string level(int, bool) {
  std::string pts;
  for (int i = 0; i < 10; ++i) {
    // Even steps lie on the outer radius and odd ones on the inner, 36 degrees apart from the top,
    // which makes a five-pointed star: step 0 is (32, 14.50) and step 1 is (36.58, 27.19). Its
    // centre is 1.5 below the disc's because the star reaches 19 units up but only about 15.4
    // down.
    const Pt p = on_circle(32, 33.5, i % 2 == 0 ? 19.0 : 7.8, -90.0 + 36.0 * i);
    pts += format("%s%.2f %.2f", i ? " " : "", p.x, p.y);
  }
  return format(
      "<circle cx=\"32\" cy=\"32\" r=\"28\" fill=\"#1d2d55\"/>"
      "<circle cx=\"32\" cy=\"32\" r=\"27\" fill=\"none\" stroke=\"%s\" stroke-width=\"3\"/>"
      "<polygon points=\"%s\" fill=\"#f2c94c\" stroke=\"#8a6a12\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>",
      kCyan, pts.c_str());
}

std::string heal(int, bool) {
  return "<rect x=\"7\" y=\"11\" width=\"50\" height=\"42\" rx=\"9\" fill=\"#efe9dc\" stroke=\"#8f8672\" "
         "stroke-width=\"1.6\"/>"
         "<path d=\"M27 19 H37 V27 H45 V37 H37 V45 H27 V37 H19 V27 H27 Z\" fill=\"#d33a2c\" stroke=\"#8e1f16\" "
         "stroke-width=\"1\" stroke-linejoin=\"round\"/>";
}

std::string use(int, bool) {
  return format(
      "<path d=\"M20 40 V17 a3.5 3.5 0 0 1 7 0 V31 V11 a3.5 3.5 0 0 1 7 0 V31 V13 a3.5 3.5 0 0 1 7 0 V32 "
      "V19 a3.5 3.5 0 0 1 7 0 V42 Q48 58 32 58 Q22 58 17 50 L8 38 a3.5 3.5 0 0 1 6 -4 Z\" fill=\"%s\" "
      "stroke=\"#6f6656\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>",
      kPale);
}

// A pale stroke over a darker, wider one, so that line icons read on any button.
std::string inked_stroke(const std::string& d, const char* colour, double width) {
  // The lower stroke is 3 units wider, so a width of 7 lies on a dark band of 10 and shows 1.5
  // units of rim on each side. Round caps reach half the width past the ends of the path, which
  // matters for shapes near the canvas edge.
  return format(
      "<path d=\"%s\" fill=\"none\" stroke=\"#1c1a16\" stroke-opacity=\"0.55\" stroke-width=\"%g\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>"
      "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%g\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\"/>",
      d.c_str(), width + 3, d.c_str(), colour, width);
}

std::string jump(int, bool) { return inked_stroke("M32 55 V12 M16 28 L32 12 L48 28", kPale, 7); }

std::string view(int, bool) {
  // The iris ring is made of two half arcs, from x = 41 to x = 23 and back, because an SVG arc
  // whose start and end coincide draws nothing.
  return inked_stroke("M5 32 Q32 7 59 32 Q32 57 5 32 Z", kCyan, 3.5) +
         inked_stroke("M41 32 A9 9 0 1 1 23 32 A9 9 0 1 1 41 32 Z", kCyan, 3) +
         format("<circle cx=\"32\" cy=\"32\" r=\"4.8\" fill=\"%s\"/>", kPale);
}

std::string bag(int, bool) {
  const char* ink = "#e6d29a";
  // The clasp is added last, so that it lies over the flap's lowest corner at (32, 37).
  return inked_stroke("M22 25 V19 A10 10 0 0 1 42 19 V25", ink, 3.5) +
         inked_stroke("M11 25 H53 L48 56 H16 Z", ink, 3.5) + inked_stroke("M11 25 L32 37 L53 25", ink, 2.5) +
         format("<rect x=\"28.5\" y=\"35\" width=\"7\" height=\"7\" rx=\"1.5\" fill=\"%s\"/>", ink);
}

std::string place(int, bool) { return inked_stroke("M12 34 L26 48 L52 17", "#5fd16a", 8); }

std::string cancel(int, bool) { return inked_stroke("M17 17 L47 47 M47 17 L17 47", "#f08a80", 8); }

// A circular arrow round (32, 32): the arc from `from` to `to` degrees (clockwise),
// the head at its end.
std::string arc_path(double from, double to, double r) {
  const Pt a = on_circle(32, 32, r, from), b = on_circle(32, 32, r, to);
  // Two points and a radius fit more than one arc: this flag picks the long way round for spans
  // above 180 degrees, and the fixed 1 after it selects the clockwise one. From 165 to 480 the
  // span is 315, giving "M13.65 36.92 A19 19 0 1 1 22.50 48.45". The span must stay above 0 and
  // below 360, or the arc would vanish or take another course.
  const int large = (to - from) > 180.0 ? 1 : 0;
  return format("M%.2f %.2f A%g %g 0 %d 1 %.2f %.2f", a.x, a.y, r, r, large, b.x, b.y);
}

std::string rotate_icon(int, bool) {
  // Almost a full turn, ending at the lower left.
  const double from = 165.0, to = 480.0, r = 19.0;
  const Pt end = on_circle(32, 32, r, to);
  const double a = to * std::numbers::pi / 180.0;
  // This is the derivative of on_circle for a growing angle. At 480 degrees it is about (-0.87,
  // -0.5), up and to the left.
  const Pt dir{-std::sin(a), std::cos(a)};  // travel at the end
  // A quarter turn from the travel direction, used to spread the base of the head to both sides of
  // the arc.
  const Pt n{-dir.y, dir.x};
  // The head reaches 7 units past the end of the arc, here to (16.44, 44.95), and its base lies 2
  // units behind that end, so the triangle covers the arc's round cap. Base corners 8 units to
  // each side make it 16 wide and 9 long.
  const Pt tip{end.x + dir.x * 7, end.y + dir.y * 7};
  const Pt l{end.x + n.x * 8 - dir.x * 2, end.y + n.y * 8 - dir.y * 2};
  const Pt rr{end.x - n.x * 8 - dir.x * 2, end.y - n.y * 8 - dir.y * 2};
  return inked_stroke(arc_path(from, to, r), kCyan, 5) +
         format("<path d=\"M%.2f %.2f L%.2f %.2f L%.2f %.2f Z\" fill=\"%s\" stroke=\"#1c1a16\" "
                "stroke-opacity=\"0.55\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>",
                tip.x, tip.y, l.x, l.y, rr.x, rr.y, kCyan);
}

std::string restart(int, bool) {
  // Three quarters of a turn ending at the upper left, where a pale corner points on.
  const double from = 290.0, to = 560.0, r = 19.0;
  const Pt end = on_circle(32, 32, r, to);
  const double a = to * std::numbers::pi / 180.0;
  const Pt back{std::sin(a), -std::cos(a)};  // against the travel
  const double k = std::numbers::sqrt2 / 2.0;
  // The backward direction turned by +45 and by -45 degrees; k is both the sine and the cosine of
  // 45. The arms therefore meet at a right angle and trail behind the end, so the corner points
  // along the travel. For an end at (14.15, 25.50) the first arm, 10 units long, finishes at
  // (5.08, 29.73).
  const Pt arm1{(back.x - back.y) * k, (back.x + back.y) * k}, arm2{(back.x + back.y) * k, (back.y - back.x) * k};
  const std::string corner = format("M%.2f %.2f L%.2f %.2f L%.2f %.2f", end.x + arm1.x * 10, end.y + arm1.y * 10,
                                    end.x, end.y, end.x + arm2.x * 10, end.y + arm2.y * 10);
  return inked_stroke(arc_path(from, to, r), kCyan, 5) + inked_stroke(corner, kPale, 4.5);
}

std::string exit_icon(int, bool) {
  // The frame is left open on the right between y = 16 and y = 48, and the arrow, painted last,
  // leaves through that gap at y = 28.
  return inked_stroke("M36 16 V9 H10 V55 H36 V48", kPale, 3.5) +
         "<circle cx=\"30\" cy=\"40\" r=\"2.8\" fill=\"#e3b94a\"/>" +
         inked_stroke("M22 28 H54 M46 20 L55 28 L46 36", kCyan, 4.5);
}

std::string wall(int, bool) {
  return "<rect x=\"5\" y=\"14\" width=\"54\" height=\"42\" rx=\"2\" fill=\"#c9a775\" stroke=\"#6e5535\" "
         "stroke-width=\"1.6\"/>"
         "<path d=\"M5 24 H59M5 35 H59M5 46 H59M15 14 V24M33 14 V24M51 14 V24M10 24 V35M50 24 V35M15 46 "
         "V56M51 46 V56\" stroke=\"#a1804f\" stroke-width=\"1.2\"/>"
         "<path d=\"M24 56 V36 A8 8 0 0 1 40 36 V56 Z\" fill=\"#3a2a1a\"/>"
         "<rect x=\"20\" y=\"30\" width=\"4.5\" height=\"26\" fill=\"#efe3c6\" stroke=\"#6e5535\" "
         "stroke-width=\"1\"/>"
         "<rect x=\"39.5\" y=\"30\" width=\"4.5\" height=\"26\" fill=\"#efe3c6\" stroke=\"#6e5535\" "
         "stroke-width=\"1\"/>";
}

std::string roof(int, bool) {
  return "<rect x=\"15\" y=\"33\" width=\"6\" height=\"25\" fill=\"#7a4e2c\" stroke=\"#3f2714\" "
         "stroke-width=\"1.2\"/>"
         "<rect x=\"43\" y=\"33\" width=\"6\" height=\"25\" fill=\"#7a4e2c\" stroke=\"#3f2714\" "
         "stroke-width=\"1.2\"/>"
         "<path d=\"M3 37 L32 9 L61 37 Z\" fill=\"#e0b54a\" stroke=\"#7c5a16\" stroke-width=\"1.8\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M13 31 H51M20 24 H44M26 17 H38\" stroke=\"#b48a2a\" stroke-width=\"1.3\"/>";
}

std::string farm(int, bool) {
  return "<rect x=\"7\" y=\"48\" width=\"50\" height=\"9\" rx=\"3\" fill=\"#6b4423\" stroke=\"#3a2412\" "
         "stroke-width=\"1.4\"/>"
         "<path d=\"M32 48 V22\" stroke=\"#3f7d2e\" stroke-width=\"3\" stroke-linecap=\"round\"/>"
         "<path d=\"M32 36 Q16 36 11 22 Q28 19 32 36 Z\" fill=\"#5cb546\" stroke=\"#2f6b22\" stroke-width=\"1.4\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M32 29 Q48 29 53 15 Q36 12 32 29 Z\" fill=\"#6cc653\" stroke=\"#2f6b22\" stroke-width=\"1.4\" "
         "stroke-linejoin=\"round\"/>";
}

std::string campfire(int, bool) {
  return "<path d=\"M32 5 C41 17 51 26 49 41 C48 53 41 59 32 59 C23 59 15 53 15 42 C15 32 23 27 25 17 "
         "C30 25 30 30 34 32 C37 23 35 13 32 5 Z\" fill=\"#f2842a\" stroke=\"#9c3d0c\" stroke-width=\"1.6\" "
         "stroke-linejoin=\"round\"/>"
         "<path d=\"M32 30 C37 37 41 42 40 48 C39 54 36 56 32 56 C27 56 24 53 24 48 C24 43 28 40 29 35 "
         "C31 38 32 39 33 40 C34 37 33 33 32 30 Z\" fill=\"#ffd25a\"/>";
}

std::string fallback(int, bool) {
  return "<g fill=\"#e6d29a\" stroke=\"#6b5a2e\" stroke-width=\"1.6\" stroke-linejoin=\"round\">"
         "<rect x=\"6\" y=\"26\" width=\"52\" height=\"12\" rx=\"2\" transform=\"rotate(45 32 32)\"/>"
         "<rect x=\"6\" y=\"26\" width=\"52\" height=\"12\" rx=\"2\" transform=\"rotate(-45 32 32)\"/></g>";
}

using Drawing = std::string (*)(int tier, bool control);
// kind is a view that kinds passes on to its callers, so it must refer to text that lives for the
// whole run, as the string literals below do.
struct Entry {
  std::string_view kind;
  Drawing draw;
};
// drawing_of takes the first match, so a kind listed twice would never reach its second entry.
// Matching is exact and case-sensitive. A new icon needs its drawing function above and one line
// here; a spelling that isn't listed ends in the fallback without an error.
constexpr Entry kCatalogue[] = {
    {"planks", planks},     {"blocks", blocks},      {"glider", glider},   {"bow", bow},
    {"boots", boots},       {"fish", fish},          {"wood", wood},       {"herb", herb},
    {"sword", sword},       {"combat", sword},       {"ATTACK", sword},    {"locked", locked},
    {"unlocked", unlocked}, {"armor", armor},        {"suit", suit},       {"mining", mining},
    {"TOOL", mining},       {"stamina", stamina},    {"level", level},     {"HEAL", heal},
    {"USE", use},           {"JUMP", jump},          {"VIEW", view},       {"BAG", bag},
    {"PLACE", place},       {"CANCEL", cancel},      {"ROTATE", rotate_icon}, {"restart", restart},
    {"exit", exit_icon},    {"wall", wall},          {"roof", roof},       {"farm", farm},
    {"campfire", campfire},
};

// The result is never null, so svg can call it at once. The linear scan doesn't run on cache hits,
// because get_icon calls svg only after a miss.
Drawing drawing_of(std::string_view kind) {
  for (const Entry& e : kCatalogue)
    if (e.kind == kind) return e.draw;
  return fallback;
}

// Plain icons and padlocked ones live in one cache; the key keeps the parts apart,
// so no kind text can collide with another kind's tier or flag.
struct Key {
  // Owned, because the text behind the caller's view may be gone by the next lookup.
  std::string kind;
  int tier;
  int flag;  // plain: control 0/1; padlocked: 2 + affordable
  // Both key types build the same tuple with the kind as a view, so a comparison copies no text.
  // The fields must keep the same order in Key and KeyView, or find would search by another order
  // than the one the map is sorted in.
  auto tie() const { return std::tuple<std::string_view, int, int>(kind, tier, flag); }
};
// The borrowed form of Key for lookups; remember turns it into an owning Key when an entry is
// stored.
struct KeyView {
  std::string_view kind;
  int tier;
  int flag;
  auto tie() const { return std::tuple<std::string_view, int, int>(kind, tier, flag); }
};
struct KeyLess {
  using is_transparent = void;
  // Accepts each mix of Key and KeyView. Together with is_transparent this lets find take a
  // KeyView directly, so a cache hit builds no std::string.
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return a.tie() < b.tie();
  }
};
using Cache = std::map<Key, std::shared_ptr<engine::Texture>, KeyLess>;
Cache& cache() {
  // Made on the first call and shared by plain and padlocked icons. Neither lookups nor inserts
  // take a lock.
  static Cache c;
  return c;
}

std::shared_ptr<engine::Texture> make_texture(engine::Image img) {
  // Never hand out a wrong-sized picture, even if the art failed to render.
  if (img.width() != SIZE || img.height() != SIZE) img = engine::Image(SIZE, SIZE);
  auto tex = engine::Texture::from_image(std::move(img));
  tex->repeat = false;  // no bleeding from the opposite edge when scaled
  return tex;
}

std::shared_ptr<engine::Texture> remember(KeyView key, std::shared_ptr<engine::Texture> tex) {
  // emplace leaves an existing entry alone, so this must follow a failed find for the same key;
  // otherwise the caller would get a texture that isn't the cached one.
  cache().emplace(Key{std::string(key.kind), key.tier, key.flag}, tex);
  return tex;
}

}  // namespace

// Reads the same profile colour as tier_hex, so text tinted with it matches the icons.
std::string_view tier_color(int tier) { return sword_design::profile(tier).color; }

const std::vector<std::string_view>& kinds() {
  // Built once from the catalogue, so the returned reference stays valid and new entries appear
  // here without further work.
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v;
    for (const Entry& e : kCatalogue) v.push_back(e.kind);
    return v;
  }();
  return all;
}

std::string svg(std::string_view kind, int tier, bool control) {
  // The fragment is joined on rather than passed through the format, so only the header's four
  // sizes are formatted. Width, height and view box are equal, which makes one drawing unit one
  // pixel.
  return format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">", SIZE,
                SIZE, SIZE, SIZE) +
         drawing_of(kind)(tier, control) + "</svg>";
}

std::shared_ptr<engine::Texture> get_icon(std::string_view kind, int tier, bool control) {
  // Tier and control enter the key as given, even for kinds whose drawing ignores them: "USE" with
  // tiers 1 and 3 makes two entries with equal pictures.
  const KeyView key{kind, tier, control ? 1 : 0};
  if (auto it = cache().find(key); it != cache().end()) return it->second;
  // Fallback pictures are cached too, under the kind that was asked for, so an unlisted kind is
  // rasterised once for each set of arguments.
  return remember(key, make_texture(engine::rasterize_svg(svg(kind, tier, control), SIZE, SIZE)));
}

std::shared_ptr<engine::Texture> purchase_icon(std::string_view kind, bool affordable) {
  // Tier 1 is get_icon's default, used below. "sword" with a closed padlock becomes ("sword", 1,
  // 2), apart from its plain button form ("sword", 1, 1).
  const KeyView key{kind, 1, affordable ? 3 : 2};
  if (auto it = cache().find(key); it != cache().end()) return it->second;
  // Blending needs an image of its own, because the texture from get_icon is shared with other
  // callers and must stay without a badge. These calls also leave the plain icon and the
  // full-sized padlock in the cache for later use.
  engine::Image img = *get_icon(kind)->image();
  const engine::Image badge =
      engine::resized(*get_icon(affordable ? "unlocked" : "locked")->image(), BADGE_SIZE, BADGE_SIZE);
  // 36 + 28 = 64, so the badge ends flush with the right and lower edges of the icon.
  engine::blend_image(img, badge, BADGE_AT, BADGE_AT);
  return remember(key, make_texture(std::move(img)));
}

}  // namespace game::item_icons

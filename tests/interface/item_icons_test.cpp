// Item and action icons: one drawing per kind, one texture per key for the whole
// run, the sword tier colours, the padlock badges and the fallback.
#include "interface/item_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/math/transform.h"
#include "engine/render/image_io.h"

namespace icons = game::item_icons;
using engine::Color;
using engine::Image;

namespace {

const Image& pixels(std::string_view kind, int tier = 1, bool control = false) {
  return *icons::get_icon(kind, tier, control)->image();
}

bool near(Color a, Color b, float tol = 2.5f / 255.0f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

std::string describe(Color c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                int(std::lround(c.b * 255)), int(std::lround(c.a * 255)));
  return buf;
}

// Pixels at least half covered, and their bounding box.
struct Coverage {
  int count = 0;
  int left = 64, top = 64, right = -1, bottom = -1;
};
Coverage coverage(const Image& img) {
  Coverage c;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.get_pixel(x, y).a >= 0.5f) {
        ++c.count;
        c.left = std::min(c.left, x);
        c.right = std::max(c.right, x);
        c.top = std::min(c.top, y);
        c.bottom = std::max(c.bottom, y);
      }
  return c;
}

// Where a grid point of the sword profile lands in the icon (scaled about (32, 60)).
engine::Vec2 sword_pixel(int tier, bool control, double gx, double gy) {
  static constexpr double kScale[] = {1.0, 1.15, 1.3, 1.5, 2.0};
  const int t = std::clamp(tier, 1, 5);
  const double tip = 25 - 4 * t;
  double sx = control ? 52.0 / (62.0 - tip) : kScale[t - 1] / 2.7, sy = sx;
  if (!control && t == 5) sy *= 1.35;
  return {static_cast<float>(32 + (gx - 32) * sx), static_cast<float>(60 + (gy - 60) * sy)};
}

// A blade pixel clear of the outline, the highlight and the guard.
Color blade_colour(int tier, bool control) {
  const int t = std::clamp(tier, 1, 5);
  const double hw = 2 + t, tip = 25 - 4 * t;
  const engine::Vec2 p = sword_pixel(tier, control, 32 - (hw + 1) * 0.5, (tip + 10 + 41) * 0.5);
  return pixels("sword", tier, control).get_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

const std::map<std::string, std::string> kAliases = {{"combat", "sword"}, {"ATTACK", "sword"}, {"TOOL", "mining"}};
std::string drawing_of(std::string_view kind) {
  auto it = kAliases.find(std::string(kind));
  return it == kAliases.end() ? std::string(kind) : it->second;
}

}  // namespace

TEST(ItemIcons, EveryKindDrawsASquarePictureOfItsOwnAndAliasesShareOne) {
  const auto& kinds = icons::kinds();
  ASSERT_EQ(kinds.size(), 33u);
  const Image& fallback = pixels("no such kind");
  for (std::string_view kind : kinds) {
    SCOPED_TRACE(std::string(kind));
    auto tex = icons::get_icon(kind);
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(tex->image(), nullptr);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 64);
    // The display-form tier-1 sword is the smallest picture: a sliver near the bottom.
    EXPECT_GT(coverage(*tex->image()).count, 25);
    EXPECT_NE(tex->image()->data(), fallback.data());
  }
  for (std::string_view a : kinds)
    for (std::string_view b : kinds) {
      if (a >= b) continue;
      const bool shared = drawing_of(a) == drawing_of(b);
      EXPECT_EQ(pixels(a).data() == pixels(b).data(), shared) << a << " / " << b;
    }
}

TEST(ItemIcons, TheSameArgumentsReturnTheSameTextureAndEveryKeyIsKeptApart) {
  EXPECT_EQ(icons::get_icon("roof"), icons::get_icon("roof", 1, false));
  EXPECT_EQ(icons::get_icon("sword", 3, true), icons::get_icon("sword", 3, true));
  EXPECT_EQ(icons::purchase_icon("wall", true), icons::purchase_icon("wall", true));

  // Out-of-range tiers draw the nearest tier but are stored under their own key.
  EXPECT_NE(icons::get_icon("sword", 0), icons::get_icon("sword", 1));
  EXPECT_EQ(pixels("sword", 0).data(), pixels("sword", 1).data());
  EXPECT_NE(icons::get_icon("sword", 9), icons::get_icon("sword", 5));
  EXPECT_EQ(pixels("sword", 9).data(), pixels("sword", 5).data());

  // Untiered kinds cost one entry per key but draw the same.
  EXPECT_NE(icons::get_icon("roof", 2), icons::get_icon("roof", 1));
  EXPECT_EQ(pixels("roof", 2, true).data(), pixels("roof").data());
  // Only the sword family heeds the control flag.
  EXPECT_EQ(pixels("armor", 3, true).data(), pixels("armor", 3, false).data());
  EXPECT_NE(pixels("sword", 3, true).data(), pixels("sword", 3, false).data());
  EXPECT_EQ(pixels("ATTACK", 2, true).data(), pixels("sword", 2, true).data());

  // A kind text that looks like another kind's tier or flag is still its own key.
  EXPECT_NE(icons::get_icon("sword1", 1), icons::get_icon("sword", 11));
  EXPECT_NE(pixels("sword1", 1).data(), pixels("sword", 11).data());
  EXPECT_NE(icons::get_icon("purchase_planks", 1), icons::purchase_icon("planks", false));
}

TEST(ItemIcons, TiersShareTheSwordColours) {
  struct Case {
    int tier;
    const char* colour;
  };
  const Case cases[] = {{0, "#aebdc8"}, {1, "#aebdc8"}, {2, "#bd7546"}, {3, "#7285a5"},
                        {4, "#29cce3"}, {5, "#b378e4"}, {7, "#b378e4"}, {9, "#b378e4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tier);
    EXPECT_EQ(icons::tier_color(c.tier), c.colour);
    const Color want = engine::color_hex(c.colour);
    const Color sword = blade_colour(c.tier, true);
    EXPECT_TRUE(near(sword, want)) << describe(sword);
    const Color armour = pixels("armor", c.tier).get_pixel(22, 40);
    EXPECT_TRUE(near(armour, want)) << describe(armour);
    const Color robe = pixels("suit", c.tier).get_pixel(24, 48);
    EXPECT_TRUE(near(robe, want)) << describe(robe);
  }
  // The larger display swords show their colour too.
  EXPECT_TRUE(near(blade_colour(5, false), engine::color_hex("#b378e4")));
  EXPECT_TRUE(near(blade_colour(4, false), engine::color_hex("#29cce3")));
  // The guard and the grip are gold on every tier.
  for (int tier = 1; tier <= 5; ++tier) {
    const engine::Vec2 grip = sword_pixel(tier, true, 32, 53);
    EXPECT_TRUE(near(pixels("sword", tier, true).get_pixel(int(grip.x), int(grip.y)), engine::color_hex("#e9ca80")))
        << tier;
  }
}

TEST(ItemIcons, ControlSwordsFillTheIconAndDisplaySwordsGrowWithTheTier) {
  int previous = 0;
  for (int tier = 1; tier <= 5; ++tier) {
    SCOPED_TRACE(tier);
    const Coverage control = coverage(pixels("sword", tier, true));
    EXPECT_LE(control.top, 12);
    EXPECT_GE(control.bottom, 56);
    const Coverage display = coverage(pixels("sword", tier, false));
    EXPECT_GT(display.count, previous);
    previous = display.count;
    EXPECT_GE(display.bottom, 56);  // every display sword stands on the grip's end
  }
  EXPECT_GE(coverage(pixels("sword", 1)).top, 40);  // about 0.37 of the profile's height
  EXPECT_LE(coverage(pixels("sword", 5)).top, 7);   // 1.0 tall
}

TEST(ItemIcons, PurchaseIconsCarryAnOpenGreenOrAClosedTanPadlock) {
  auto plain = icons::get_icon("planks");
  const std::vector<std::uint8_t> before = plain->image()->data();
  auto yes = icons::purchase_icon("planks", true);
  auto no = icons::purchase_icon("planks", false);
  ASSERT_NE(yes, nullptr);
  ASSERT_NE(no, nullptr);
  EXPECT_NE(yes, no);
  EXPECT_NE(yes, plain);
  EXPECT_EQ(yes->width(), 64);
  EXPECT_EQ(no->height(), 64);
  EXPECT_EQ(icons::get_icon("planks"), plain);
  EXPECT_EQ(plain->image()->data(), before);

  const Color green = engine::color_hex("#86d4aa"), tan = engine::color_hex("#d0b38d");
  // Badge pixels of a colour (where the badge changed the planks).
  auto count_near = [&](const Image& img, Color c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        n += img.get_pixel(x, y) != plain->image()->get_pixel(x, y) && near(img.get_pixel(x, y), c, 0.08f);
    return n;
  };
  const Image& open = *yes->image();
  const Image& closed = *no->image();
  // Outside the lower-right badge both are the plain planks.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= icons::BADGE_AT && y >= icons::BADGE_AT) continue;
      ASSERT_EQ(open.get_pixel(x, y), plain->image()->get_pixel(x, y)) << x << "," << y;
      ASSERT_EQ(closed.get_pixel(x, y), plain->image()->get_pixel(x, y)) << x << "," << y;
    }
  // (A few edge pixels where the badge meets the warm planks pass for tan.)
  const int open_green = count_near(open, green, 36, 36, 64, 64), open_tan = count_near(open, tan, 36, 36, 64, 64);
  const int closed_tan = count_near(closed, tan, 36, 36, 64, 64);
  EXPECT_GT(open_green, 30);
  EXPECT_GT(open_green, 8 * open_tan);
  EXPECT_GT(closed_tan, 30);
  EXPECT_EQ(count_near(closed, green, 36, 36, 64, 64), 0);

  // Open and closed differ in shape, not only in colour: the closed shackle comes
  // down into the body on the right, the open one stops short above it.
  const Image& lock = pixels("locked");
  const Image& unlock = pixels("unlocked");
  EXPECT_GT(lock.get_pixel(44, 24).a, 0.9f);
  EXPECT_LT(unlock.get_pixel(44, 24).a, 0.1f);
  EXPECT_TRUE(near(lock.get_pixel(44, 24), tan));
}

TEST(ItemIcons, AnUnknownKindGetsTheFallbackUnderItsOwnKey) {
  auto construction = icons::get_icon("construction");
  EXPECT_EQ(icons::get_icon("construction"), construction);
  auto other = icons::get_icon("something else");
  EXPECT_NE(other, construction);
  EXPECT_EQ(other->image()->data(), construction->image()->data());
  EXPECT_EQ(pixels("").data(), construction->image()->data());
  // Two crossing pale-gold bars: gold in the middle and on both diagonals, clear at the edge middles.
  const Color gold = engine::color_hex("#e6d29a");
  for (auto [x, y] : {std::pair{32, 32}, {18, 18}, {46, 18}, {18, 46}, {46, 46}})
    EXPECT_TRUE(near(construction->image()->get_pixel(x, y), gold)) << x << "," << y;
  for (auto [x, y] : {std::pair{32, 4}, {4, 32}, {60, 32}, {32, 60}})
    EXPECT_LT(construction->image()->get_pixel(x, y).a, 0.05f) << x << "," << y;
  // Its padlocked form works as for any kind.
  EXPECT_EQ(icons::purchase_icon("construction", false)->width(), 64);
}

/*
 * Checks UTF-8 decoding and the font code that uses it: family lookup, metrics, glyphs drawn into
 * the atlas, and line wrapping. The font tests work on the default font, so DejaVu Sans has to be
 * findable on the machine that runs them. Sizes are compared with each other or with the font's
 * own metrics rather than with fixed pixel counts.
 */
#include <gtest/gtest.h>

#include "engine/text/font.h"
#include "engine/text/utf8.h"

using engine::text::Font;

TEST(Utf8, DecodesValidAndReplacesBrokenSequences) {
  struct Case {
    std::string bytes;
    std::u32string cps;
  };
  const Case cases[] = {
      {"a\xC3\x97\xC2\xB7\xE2\x96\xBC", U"a\u00D7\u00B7\u25BC"},  // a × · ▼
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC3", U"\uFFFD"},              // truncated
      {"\xE2\x96", U"\uFFFD\uFFFD"},    // truncated, each byte replaced
      {"\xC0\xAF", U"\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xFFx", U"\uFFFDx"},
  };
  for (const auto& c : cases) {
    std::u32string got;
    // utf8_next moves i forward itself, so a broken byte must still advance it or this loop would
    // not end. The bytes E2 96 step one at a time and give two U+FFFD.
    for (std::size_t i = 0; i < c.bytes.size();) got += engine::text::utf8_next(c.bytes, i);
    EXPECT_EQ(got, c.cps) << c.bytes;
    std::string back;
    for (char32_t cp : c.cps) engine::text::utf8_append(back, cp);
    // Counts code points after encoding again: a lone C3 became one U+FFFD, which is three bytes
    // in back but still n = 1.
    std::size_t n = 0;
    for (std::size_t i = 0; i < back.size(); ++n) engine::text::utf8_next(back, i);
    EXPECT_EQ(n, c.cps.size());
  }
  EXPECT_EQ(engine::text::utf8_length("a\xC3\x97"), 2u);
  // "a" takes one byte and × two, so code point 2 starts at byte 3.
  EXPECT_EQ(engine::text::utf8_offset("a\xC3\x97z", 2), 3u);
}

TEST(Font, PicksTheFirstInstalledFamilyWithDejaVuAsFallback) {
  auto def = Font::default_font();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->family(), "DejaVu Sans");
  // Unknown families are skipped, in order.
  EXPECT_EQ(Font::find({"No Such Family 123", "DejaVu Sans"}), def);
  // A list with no installed family ends at the default font, not at null; from_file below does
  // report failure as null.
  EXPECT_EQ(Font::find({"No Such Family 123"}), def);
  EXPECT_TRUE(Font::find_family_file("No Such Family 123").empty());
  EXPECT_FALSE(Font::find_family_file("DejaVu Sans").empty());
  EXPECT_EQ(Font::from_file("/nonexistent/font.ttf"), nullptr);
}

TEST(Font, MeasuresSizes12To48AndHasTheGameSymbols) {
  auto f = Font::default_font();
  // Starting from 0 makes the first size prove its values positive; every later size must be
  // strictly larger than the one before.
  float prev_w = 0, prev_h = 0;
  for (int size : {12, 16, 20, 24, 30, 36, 48}) {
    const auto m = f->metrics(size);
    const engine::Vec2 s = f->measure("Mining XP", size);
    EXPECT_GT(s.x, prev_w) << size;
    EXPECT_GT(m.line_height, prev_h) << size;
    EXPECT_EQ(s.y, m.line_height);
    EXPECT_GT(m.ascent, 0.5f * size);
    prev_w = s.x;
    prev_h = m.line_height;
  }
  for (char32_t cp : {U'\u00D7', U'\u00B7', U'\u25BC'}) {
    EXPECT_TRUE(f->has_glyph(cp));
    const auto& g = f->glyph(cp, 24);
    EXPECT_GT(g.advance, 0);
    EXPECT_GT(g.w, 0);
  }
  // Two lines: the wider one counts, the height doubles.
  const engine::Vec2 two = f->measure("ab\nabcd", 16);
  EXPECT_EQ(two.x, f->line_width("abcd", 16));
  EXPECT_EQ(two.y, 2 * f->metrics(16).line_height);
}

TEST(Font, GlyphsLandInTheAtlasImage) {
  auto f = Font::default_font();
  const auto& g = f->glyph(U'W', 40);
  ASSERT_GT(g.w, 0);
  const auto& img = *f->atlas()->image();
  int covered = 0;
  for (int y = g.y; y < g.y + g.h; ++y)
    for (int x = g.x; x < g.x + g.w; ++x) covered += img.get_pixel(x, y).a > 0.5f;
  // Strokes fill only part of the glyph's box, so the bound is loose: a 40 x 32 box needs more
  // than 160 covered pixels.
  EXPECT_GT(covered, g.w * g.h / 8);
  EXPECT_FALSE(f->atlas()->srgb);
}

TEST(Font, WrapsAtWordsAndBreaksOverlongWords) {
  auto f = Font::default_font();
  const int size = 16;
  const float word = f->line_width("alpha beta", size);
  // The extra pixel keeps an exact fit from depending on rounding. The space at the break belongs
  // to neither line.
  auto lines = f->wrap("alpha beta alpha beta", size, word + 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "alpha beta");
  EXPECT_EQ(lines[1], "alpha beta");
  for (auto l : f->wrap("alpha beta gamma delta", size, 60)) EXPECT_LE(f->line_width(l, size), 60.0f) << l;

  // A word wider than the line breaks between characters, losing nothing.
  auto broken = f->wrap("abcdefghijklmnop", size, f->line_width("abcde", size));
  ASSERT_GT(broken.size(), 2u);
  std::string joined;
  for (auto l : broken) joined += l;
  EXPECT_EQ(joined, "abcdefghijklmnop");

  // Newlines always break; leading spaces of a paragraph stay; no width means no wrapping.
  auto para = f->wrap("one\n       Rank 2", size, 0);
  ASSERT_EQ(para.size(), 2u);
  EXPECT_EQ(para[1], "       Rank 2");
  // Empty text still gives one line, not an empty list.
  EXPECT_EQ(f->wrap("", size, 50).size(), 1u);
}

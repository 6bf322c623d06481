/*
 * Builds small scene trees of interface controls, runs layout or a build on them, and compares the
 * results with rectangles worked out by hand. Control tests go through one Gui per tree: sizes,
 * anchors and offsets are set first, layout() turns them into positions, and build() writes the
 * visible result as commands into a DrawList. The last two tests skip the tree, paint straight
 * into a DrawList and check which command index its area queries pick. Some expected sizes rely on
 * the controls' default style and font, so a change of defaults can move them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::ui;

namespace glm {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// vec2 itself; elsewhere a failed comparison would print raw bytes.
inline void PrintTo(const vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace glm
namespace engine::ui {
// Position comes first, then size, so a failure reads like "[0, 50 200 x 280]".
inline void PrintTo(const Rect2& r, std::ostream* os) {
  *os << "[" << r.position.x << ", " << r.position.y << " " << r.size.x << " x " << r.size.y << "]";
}
}  // namespace engine::ui

namespace {

// GoogleTest constructs a new fixture for each TEST_F, so no control, focus or scroll offset
// carries over from one test to the next.
struct UiFixture : ::testing::Test {
  // Declared first because the two members below are initialised from it, in declaration order. It
  // owns the nodes, so the raw pointers in the tests stay usable while it keeps them.
  SceneTree tree;
  Gui& gui = Gui::of(tree);
  // add_child takes ownership and hands back a base pointer; the downcast is valid because the
  // node was created as a CanvasLayer in the same expression.
  CanvasLayer* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Hud", 10)));

  // Adds a plain control whose size demand is only the given minimum, so expected rectangles don't
  // depend on a font or style. The parent owns the result.
  Control* fixed(Node* parent, const std::string& name, Vec2 min) {
    auto* c = static_cast<Control*>(parent->add_child(std::make_unique<Control>(name)));
    c->set_custom_minimum_size(min);
    return c;
  }
};

}  // namespace

TEST_F(UiFixture, BoxesShareSpareSpaceAmongExpandingChildren) {
  auto* box = layer->add<VBoxContainer>("Column");
  box->separation = 10;
  // The offset (20, 30) is deliberately not zero: it separates rect(), which is relative to the
  // parent, from global_rect().
  box->set_rect(Rect2(20, 30, 200, 400));
  auto* a = fixed(box, "A", {50, 40});
  auto* spacer = fixed(box, "Spacer", {0, 0});
  // The only child that expands, so it receives the whole remainder. With a minimum of zero, its
  // final height is purely spare space.
  spacer->size_flags_vertical = SIZE_EXPAND_FILL;
  auto* b = fixed(box, "B", {80, 60});
  // Across the column, B keeps its minimum width of 80 and moves to the far edge: x = 200 - 80 =
  // 120. A has no such flag and is stretched to 200.
  b->size_flags_horizontal = SIZE_SHRINK_END;
  gui.layout();
  EXPECT_EQ(a->rect(), Rect2(0, 0, 200, 40));
  EXPECT_EQ(spacer->rect(), Rect2(0, 50, 200, 280));  // 400 - 40 - 60 - 2 x 10
  // y adds up what lies above: 40 + 10 + 280 + 10 = 340.
  EXPECT_EQ(b->rect(), Rect2(120, 340, 80, 60));
  EXPECT_EQ(b->global_rect(), Rect2(140, 370, 80, 60));
  // Width is the largest child minimum, 80; height is the sum plus gaps, 40 + 0 + 60 + 2 x 10 =
  // 120. The 200 x 400 the box was given plays no part.
  EXPECT_EQ(box->combined_minimum_size(), Vec2(80, 120));

  // Ratios split a row; a hidden child takes no room.
  auto* row = layer->add<HBoxContainer>("Row");
  row->separation = 0;
  row->set_rect(Rect2(0, 0, 300, 20));
  auto* one = fixed(row, "One", {0, 10});
  auto* two = fixed(row, "Two", {0, 10});
  auto* gone = fixed(row, "Gone", {500, 10});
  one->size_flags_horizontal = two->size_flags_horizontal = SIZE_EXPAND_FILL;
  // The spare 300 is divided by ratio, One having the default share of 1: 300 x 1/3 = 100 and 300
  // x 2/3 = 200.
  two->size_flags_stretch_ratio = 2;
  // Its minimum of 500 alone is wider than the row, so counting it by mistake would upset both
  // results below.
  gone->hide();
  gui.layout();
  EXPECT_EQ(one->size().x, 100);
  EXPECT_EQ(two->rect(), Rect2(100, 0, 200, 20));
}

TEST_F(UiFixture, GridColumnsChangeAtRunTime) {
  auto* grid = layer->add<GridContainer>("Grid", 3);
  grid->h_separation = grid->v_separation = 5;
  std::vector<Control*> cells;
  // Only cell 4 is wider, 60 instead of 40, which shows which column takes its width from it.
  for (int i = 0; i < 7; ++i) cells.push_back(fixed(grid, "C" + std::to_string(i), {40.0f + (i == 4 ? 20 : 0), 30}));
  gui.layout();
  // No rectangle was set, so the grid takes its minimum: column widths 40, 60, 40 with two gaps,
  // and three rows for seven cells.
  EXPECT_EQ(grid->size(), Vec2(40 + 60 + 40 + 10, 3 * 30 + 10));
  EXPECT_EQ(cells[4]->rect(), Rect2(45, 35, 60, 30));  // row 1, column 1
  EXPECT_EQ(cells[6]->rect(), Rect2(0, 70, 40, 30));

  grid->set_columns(2);
  gui.layout();
  EXPECT_EQ(cells[4]->rect(), Rect2(0, 70, 60, 30));  // row 2, column 0: the widest of column 0
  // Cell 3 is now row 1, column 1, and starts after the widened column 0: 60 + 5 = 65.
  EXPECT_EQ(cells[3]->rect(), Rect2(65, 35, 40, 30));
  // The width falls from 150 to 105 while the height grows from 100 to 135, so the size from the
  // earlier layout must not act as a lower bound.
  EXPECT_EQ(grid->size(), Vec2(60 + 40 + 5, 4 * 30 + 15));
}

TEST_F(UiFixture, AnchorPresetsFollowTheCanvas) {
  auto* full = layer->add<Control>("Full");
  full->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
  auto* corner = layer->add<Control>("Corner");
  corner->set_custom_minimum_size({100, 50});
  // The margin of 10 is kept from both the right and the bottom edge: 800 - 10 - 100 = 690 and 600
  // - 10 - 50 = 540.
  corner->set_anchors_and_offsets_preset(LayoutPreset::BottomRight, 10);
  auto* mid = layer->add<Control>("Mid");
  mid->set_custom_minimum_size({200, 100});
  mid->set_anchors_and_offsets_preset(LayoutPreset::Center);
  // The canvas size is set after the presets, so the anchors have to be resolved at layout time
  // and not when the preset is applied.
  gui.set_canvas_size({800, 600});
  gui.layout();
  EXPECT_EQ(full->rect(), Rect2(0, 0, 800, 600));
  EXPECT_EQ(corner->rect(), Rect2(690, 540, 100, 50));
  EXPECT_EQ(mid->rect(), Rect2(300, 250, 200, 100));
  gui.set_canvas_size({1152, 648});
  gui.layout();
  EXPECT_EQ(full->size(), Vec2(1152, 648));
  // The distance to the corner is unchanged: 1152 - 110 = 1042 and 648 - 60 = 588.
  EXPECT_EQ(corner->position(), Vec2(1042, 588));
  // A minimum size larger than the anchored area grows the control.
  mid->set_custom_minimum_size({300, 100});
  gui.layout();
  // The extra width goes equally to both sides, so the control stays centred: (1152 - 300) / 2 =
  // 426.
  EXPECT_EQ(mid->rect(), Rect2(426, 274, 300, 100));
}

TEST_F(UiFixture, WrappedLabelMeasuresItsLinesAtItsWidth) {
  auto* panel = layer->add<PanelContainer>("Panel");
  auto style = std::make_shared<StyleBoxFlat>(Color(0, 0, 0));
  style->set_content_margin_all(10);
  panel->style = style;
  // Height 0 leaves the vertical size to the content. The width is what matters: 220 less two
  // margins of 10 leaves 200 for the label.
  panel->set_rect(Rect2(0, 0, 220, 0));
  auto* col = panel->add<VBoxContainer>("Col");
  auto* label = col->add<Label>("Notice", "The quick brown fox jumps over the lazy dog again and again");
  label->autowrap = true;
  // A wrapped label's height depends on its width, so the width has to be settled before the
  // height can travel up through the column to the panel.
  gui.layout();
  const float lh = label->used_font().metrics(label->used_font_size()).line_height;
  EXPECT_EQ(label->size().x, 200);
  EXPECT_GT(label->line_count(), 2);
  EXPECT_EQ(label->size().y, lh * label->line_count());
  EXPECT_EQ(panel->size().y, label->size().y + 20);  // the panel grew around the wrapped text
  for (auto& l : label->lines()) EXPECT_LE(label->used_font().line_width(l, label->used_font_size()), 200.0f);

  // Without wrapping a label is as wide as its longest line.
  auto* plain = layer->add<Label>("Plain", "HP 100  ST 100\nMP 5");
  gui.layout();
  // The text holds a line break, so the expected size covers two lines even with wrapping off.
  EXPECT_EQ(plain->size(), plain->used_font().measure(plain->text(), plain->used_font_size()));
}

TEST_F(UiFixture, ScrollContainerClampsOffsetsAndFollowsFocus) {
  auto* scroll = layer->add<ScrollContainer>("List");
  scroll->set_rect(Rect2(0, 0, 200, 100));
  scroll->follow_focus = true;
  // A fixed bar width makes the content width predictable: 200 - 24 = 176.
  scroll->v_bar_min_width = 24;
  auto* col = scroll->add<VBoxContainer>("Rows");
  col->separation = 0;
  std::vector<Button*> rows;
  for (int i = 0; i < 10; ++i) {
    rows.push_back(col->add<Button>("Row" + std::to_string(i), "Row"));
    // Ten rows of 40 give the content height of 400 used below. This holds only while a button's
    // own text and padding need no more than 40.
    rows.back()->set_custom_minimum_size({0, 40});
  }
  gui.layout();
  EXPECT_TRUE(scroll->is_v_bar_visible());
  EXPECT_EQ(col->size(), Vec2(176, 400));  // the bar takes its width
  // Content less view: 400 - 100.
  EXPECT_EQ(scroll->max_scroll_vertical(), 300);
  EXPECT_EQ(scroll->v_scroll_bar_rect(), Rect2(176, 0, 24, 100));

  scroll->set_scroll_vertical(1000);
  // The setter clamps at once, without a layout; the content itself is checked only after the next
  // layout.
  EXPECT_EQ(scroll->scroll_vertical(), 300);
  gui.layout();
  EXPECT_EQ(col->position().y, -300);
  scroll->set_scroll_vertical(-5);
  EXPECT_EQ(scroll->scroll_vertical(), 0);

  // The wheel over a row rises to the scroll area.
  tree.push_input(InputEvent::mouse_button_event(mouse_button::WHEEL_DOWN, true, {50, 50}));
  // One wheel step moves 48 from the offset of 0 set just above. The event is pushed into the
  // tree, so this also covers finding the control under the pointer.
  EXPECT_EQ(scroll->scroll_vertical(), 48);

  rows[9]->grab_focus();
  // Row 9 spans 360 to 400, so its lower edge meets the view's lower edge at 400 - 100 = 300.
  EXPECT_EQ(scroll->scroll_vertical(), 300);
  rows[1]->grab_focus();
  // Going back up, row 1 spans 40 to 80 and is brought to the top edge, giving 40. No layout call
  // is needed between the focus change and the new offset.
  EXPECT_EQ(scroll->scroll_vertical(), 40);

  // Content shorter than the view: no bar, nothing to scroll.
  for (int i = 2; i < 10; ++i) rows[i]->hide();
  // Two rows of 40 remain, 80 in a view of 100. The old offset of 40 is now out of range and has
  // to drop to 0 during layout.
  gui.layout();
  EXPECT_FALSE(scroll->is_v_bar_visible());
  EXPECT_EQ(scroll->scroll_vertical(), 0);
  // Without the bar the column gets the full 200 back, and it is stretched to the view's 100
  // although its rows need only 80.
  EXPECT_EQ(col->size(), Vec2(200, 100));
}

TEST_F(UiFixture, DrawingProducesACommandListWithoutARenderer) {
  auto* panel = layer->add<Panel>("Panel");
  auto style = std::make_shared<StyleBoxFlat>(Color(0.1f, 0.2f, 0.1f));
  style->set_corner_radius(CORNER_TOP_LEFT, 5);
  style->set_corner_radius(CORNER_BOTTOM_RIGHT, 5);
  style->set_border_width_all(1);
  style->shadow_size = 4;
  panel->style = style;
  panel->set_rect(Rect2(10, 10, 300, 200));
  auto* label = panel->add<Label>("Title", "Hello");
  label->position();
  auto* hidden = panel->add<Label>("Hidden", "nope");
  hidden->hide();
  auto* other = tree.root()->add_child(std::make_unique<CanvasLayer>("Off", 5));
  // Only the layer is hidden; the label under it keeps its own visible flag, so the build has to
  // skip the whole branch.
  static_cast<CanvasLayer*>(other)->hide();
  other->add_child(std::make_unique<Label>("Invisible", "hidden layer"));

  DrawList list;
  gui.build(list);
  // An ASSERT, because the indexing below would read past the end of a shorter list. The three are
  // the shadow, the panel box and the title, in paint order.
  ASSERT_EQ(list.commands().size(), 3u);
  const auto& shadow = list.commands()[0];
  EXPECT_EQ(shadow.type, CmdType::Box);
  EXPECT_EQ(shadow.blur, 4);
  const auto& box = list.commands()[1];
  EXPECT_EQ(box.rect, Rect2(10, 10, 300, 200));
  EXPECT_EQ(box.radius[CORNER_TOP_LEFT], 5);
  EXPECT_EQ(box.radius[CORNER_TOP_RIGHT], 0);
  EXPECT_EQ(box.border[SIDE_LEFT], 1);
  const auto& text = list.commands()[2];
  EXPECT_EQ(text.type, CmdType::Text);
  EXPECT_EQ(list.text(text), "Hello");

  // Custom drawing lands in the list, offset by the control's position and
  // multiplied by its modulate.
  panel->modulate = Color(1, 1, 1, 0.5f);
  auto* canvas = panel->add<Control>("Canvas");
  canvas->set_rect(Rect2(100, 50, 50, 50));
  // The canvas starts at (110, 60), the panel's (10, 10) plus its own (100, 50). The callback
  // works in local coordinates and knows nothing of that offset.
  canvas->on_draw = [](Control&, Painter& p) {
    p.draw_line({0, 0}, {10, 0}, Color(1, 0, 0), 2);
    p.draw_dashed_line({0, 5}, {20, 5}, Color(1, 0, 0), 1, 2);
    // The point (5, 4) dents the outline inwards, so a simple fan from the first point would paint
    // outside the shape.
    p.draw_polygon({{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}}, Color(0, 1, 0));
    p.draw_arc({5, 5}, 5, 0, 3.14159f, Color(0, 0, 1), 2);
    p.draw_circle({5, 5}, 3, Color(1, 1, 0));
  };
  gui.build(list);
  std::size_t tris = 0;
  for (auto& c : list.commands())
    if (c.type == CmdType::Triangles) {
      ++tris;
      EXPECT_EQ(c.count % 3, 0u);
      for (std::uint32_t i = 0; i < c.count; ++i) {
        EXPECT_GE(list.vertices()[c.first + i].position.x, 110 - 2.5f);  // a stroke's half width and fringe
        // Opaque colours times the panel's 0.5 alpha. All vertices are held to it, so a soft
        // stroke edge can't be expressed as vertex alpha fading to 0.
        EXPECT_EQ(list.vertices()[c.first + i].color.a, 0.5f);
      }
    }
  // Line, dashed line, polygon and arc give one command each; the dashes share a single one.
  EXPECT_EQ(tris, 4u);
  EXPECT_EQ(list.commands().back().type, CmdType::Box);  // the circle
  // Centre (5, 5) less radius 3 is (2, 2), which lands at (112, 62); the diameter gives the size
  // of 6.
  EXPECT_EQ(list.commands().back().rect, Rect2(112, 62, 6, 6));
}

TEST_F(UiFixture, ClippedChildrenOutsideTheViewAreNotDrawn) {
  auto* scroll = layer->add<ScrollContainer>("List");
  scroll->set_rect(Rect2(0, 0, 200, 100));
  auto* col = scroll->add<VBoxContainer>("Rows");
  for (int i = 0; i < 50; ++i) col->add<ColorRect>("Row", Color(1, 0, 0))->set_custom_minimum_size({0, 40});
  DrawList list;
  // No layout() call precedes this, so the count below holds only if build() brings the rows'
  // positions up to date itself.
  gui.build(list);
  int rects = 0;
  for (auto& c : list.commands()) rects += c.type == CmdType::Box && c.color == Color(1, 0, 0) ? 1 : 0;
  EXPECT_LE(rects, 4);
  // With no gaps, rows starting at 0, 40 and 80 touch the view of 100. The upper limit of 4 leaves
  // room for one more out of 50.
  EXPECT_GE(rects, 3);
  for (auto& c : list.commands())
    if (c.color == Color(1, 0, 0)) {
      // Skipping distant rows isn't enough: a row crossing the lower edge still has to carry a
      // clip, or it would paint below the view.
      EXPECT_GE(c.clip, 0);
    }
}

TEST_F(UiFixture, TextureRectStretchModesAndModulate) {
  auto tex = Texture::from_image(Image(40, 20, Color(1, 1, 1, 1)));
  auto* rect = layer->add<TextureRect>("Portrait");
  rect->texture = tex;
  rect->ignore_texture_size = true;
  rect->set_rect(Rect2(0, 0, 100, 100));
  rect->self_modulate = Color(1, 0.5f, 0.5f, 1);
  struct Case {
    TextureRect::Stretch mode;
    Rect2 rect, uv;
    std::size_t commands;
  };
  // The texture is 40 x 20 in a square of 100. Keeping the aspect scales by 100 / 40 = 2.5 to 100
  // x 50; covering scales by 100 / 20 = 5 to 200 x 100, of which the middle half shows, hence u
  // from 0.25 with width 0.5. Tile must stay the last entry, since the checks after the loop read
  // the list it leaves behind.
  const Case cases[] = {
      {TextureRect::Stretch::Scale, Rect2(0, 0, 100, 100), Rect2(0, 0, 1, 1), 1},
      {TextureRect::Stretch::Keep, Rect2(0, 0, 40, 20), Rect2(0, 0, 1, 1), 1},
      {TextureRect::Stretch::KeepCentered, Rect2(30, 40, 40, 20), Rect2(0, 0, 1, 1), 1},
      {TextureRect::Stretch::KeepAspect, Rect2(0, 0, 100, 50), Rect2(0, 0, 1, 1), 1},
      {TextureRect::Stretch::KeepAspectCentered, Rect2(0, 25, 100, 50), Rect2(0, 0, 1, 1), 1},
      {TextureRect::Stretch::KeepAspectCovered, Rect2(0, 0, 100, 100), Rect2(0.25f, 0, 0.5f, 1), 1},
      {TextureRect::Stretch::Tile, Rect2(0, 0, 40, 20), Rect2(0, 0, 1, 1), 15},  // 3 x 5 tiles, the last ones cut
  };
  DrawList list;
  for (const auto& c : cases) {
    rect->stretch_mode = c.mode;
    // The same list is reused, and the exact counts below require build() to replace the old
    // commands and not append to them.
    gui.build(list);
    ASSERT_EQ(list.commands().size(), c.commands) << static_cast<int>(c.mode);
    const DrawCmd& d = list.commands()[0];
    EXPECT_EQ(d.type, CmdType::Texture);
    EXPECT_EQ(d.texture, tex.get());
    EXPECT_EQ(d.rect, c.rect) << static_cast<int>(c.mode);
    EXPECT_EQ(d.uv, c.uv) << static_cast<int>(c.mode);
    EXPECT_EQ(d.color, Color(1, 0.5f, 0.5f, 1));
  }
  // The last tile of a row shows only the part that fits.
  EXPECT_EQ(list.commands()[2].rect, Rect2(80, 0, 20, 20));
  // Columns start at 0, 40 and 80, so the third has 20 of its 40 pixels left and shows half of the
  // texture's width.
  EXPECT_EQ(list.commands()[2].uv, Rect2(0, 0, 0.5f, 1));

  // Without ignore_texture_size the texture is its minimum size.
  rect->ignore_texture_size = false;
  rect->set_rect(Rect2(0, 0, 10, 10));
  gui.layout();
  EXPECT_EQ(rect->size(), Vec2(40, 20));
}

TEST_F(UiFixture, ProgressBarShowsOrHidesItsPercentage) {
  auto* bar = layer->add<ProgressBar>("Stamina");
  bar->set_rect(Rect2(0, 0, 200, 24));
  bar->set_max(100);
  bar->set_value(37.4);
  auto fill = std::make_shared<StyleBoxFlat>(Color(0.6f, 0.47f, 0.3f));
  bar->fill_style = fill;
  DrawList list;
  gui.build(list);
  std::vector<std::string> texts;
  for (auto& c : list.commands())
    if (c.type == CmdType::Text) texts.emplace_back(list.text(c));
  ASSERT_FALSE(texts.empty());
  // The fraction is absent from the text, yet the fill below still uses it: 37% of 200 would be
  // 74, while 37.4% is 74.8 and is drawn as 75.
  EXPECT_EQ(texts.back(), "37%");
  bool filled = false;
  for (auto& c : list.commands())
    if (c.type == CmdType::Box && c.color == fill->bg_color) filled = c.rect.size.x == 75;  // 200 x 0.374
  EXPECT_TRUE(filled);
  bar->show_percentage = false;
  gui.build(list);
  for (auto& c : list.commands()) EXPECT_NE(c.type, CmdType::Text);
}

// What a full-canvas opaque paint hides need not be drawn; only paint that surely
// covers every pixel opaquely counts.
TEST(DrawListCover, OnlyAnOpaquePlainCoverOfTheWholeAreaCounts) {
  const Rect2 area(0, 0, 320, 180);
  const float none[4] = {0, 0, 0, 0}, round[4] = {6, 6, 6, 6}, edge[4] = {1, 1, 1, 1};
  // An alpha of 0.96 looks almost solid but must still be refused, since what lies below shows
  // through.
  const Color solid(0.1f, 0.2f, 0.3f, 1.0f), thin(0.1f, 0.2f, 0.3f, 0.96f);
  // Two triangles, a b c and d e f. The colour sits between d and e in the parameter list, so take
  // care with the order when adding a case.
  auto quad = [](DrawList& l, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col, Vec2 e, Vec2 f) {
    l.begin_triangles();
    for (Vec2 p : {a, b, c, d, e, f}) l.vertex(p, col);
    l.end_triangles();
  };
  const Vec2 tl(0, 0), tr(320, 0), br(320, 180), bl(0, 180);
  struct Case {
    const char* what;
    std::function<void(DrawList&)> paint;
    int cover;  // expected index, -1 for none
  };
  // The quad with a gap uses two halves that overlap on the right and leave the triangle between
  // the left edge and the centre (160, 90) bare. Their areas still add up to the whole, so adding
  // areas is no valid test of cover.
  const Case cases[] = {
      {"plain opaque box over all", [&](DrawList& l) { l.add_rect(Rect2(-2, -2, 330, 190), solid); }, 0},
      {"translucent box", [&](DrawList& l) { l.add_rect(area, thin); }, -1},
      {"rounded box", [&](DrawList& l) { l.add_box(area, solid, solid, none, round); }, -1},
      {"soft shadow", [&](DrawList& l) { l.add_box(area, solid, solid, none, none, 4.0f); }, -1},
      {"translucent border", [&](DrawList& l) { l.add_box(area, solid, thin, edge, none); }, -1},
      {"box short of the edge", [&](DrawList& l) { l.add_rect(Rect2(0, 0, 320, 179), solid); }, -1},
      {"two-triangle quad", [&](DrawList& l) { quad(l, tl, tr, br, tl, solid, br, bl); }, 0},
      {"two triangles leaving a gap", [&](DrawList& l) { quad(l, tl, tr, br, tr, solid, br, bl); }, -1},
      {"clipped to a part",
       [&](DrawList& l) {
         l.push_clip(Rect2(0, 0, 100, 100));
         l.add_rect(area, solid);
         l.pop_clip();
       },
       -1},
      {"the last of several",
       [&](DrawList& l) {
         // Commands 0 and 2 both cover the area; the later one is wanted because it hides more.
         // The small translucent box after it doesn't disqualify it.
         l.add_rect(area, solid);
         l.add_rect(Rect2(10, 10, 20, 20), thin);
         l.add_rect(area, solid);
         l.add_rect(Rect2(10, 10, 20, 20), thin);
       },
       2},
  };
  for (const Case& c : cases) {
    DrawList list;
    c.paint(list);
    EXPECT_EQ(list.last_opaque_cover(area), c.cover) << c.what;
  }
}

// A translucent colour over the whole area can be blended in by whatever drew
// under the interface when all paint before it is of a kind whose colours can be
// adjusted to go over it instead (boxes, untextured triangles, text); a texture
// before it, or a tint that does not surely reach every pixel alike, cannot.
TEST(DrawListCover, OnlyAPlainTranslucentColourWithAdjustablePaintBeforeIsALeadingTint) {
  const Rect2 area(0, 0, 320, 180);
  const float none[4] = {0, 0, 0, 0}, round[4] = {6, 6, 6, 6}, edge[4] = {1, 1, 1, 1};
  const Color tint(0.15f, 0.25f, 0.4f, 0.3f), clear(0.5f, 0.5f, 0.5f, 0.0f), solid(0.1f, 0.2f, 0.3f);
  // The commands are given raw pointers to the font and the picture, so these owners have to
  // outlive the lists built below.
  const auto font = text::Font::default_font();
  const auto picture = Texture::from_image(Image(4, 4, Color(0.8f, 0.2f, 0.1f)));
  // The whole area in two triangles; `corner` colours the bottom-right vertex of the first.
  auto quad = [](DrawList& l, Color c, std::optional<Color> corner = std::nullopt) {
    const Vec2 tl(0, 0), tr(320, 0), br(320, 180), bl(0, 180);
    l.begin_triangles();
    int i = 0;
    // The counter advances on each vertex, and only number 2, the first triangle's bottom-right,
    // takes the other colour. The second triangle's copy of that corner keeps the base colour.
    for (Vec2 p : {tl, tr, br, tl, br, bl}) l.vertex(p, i++ == 2 && corner ? *corner : c);
    l.end_triangles();
  };
  struct Case {
    const char* what;
    std::function<void(DrawList&)> paint;
    int tint;  // expected index, -1 for none
  };
  const Case cases[] = {
      {"tint first, then a panel",
       [&](DrawList& l) {
         l.add_rect(Rect2(-1, -1, 322, 182), tint);
         l.add_rect(Rect2(10, 10, 50, 50), solid);
       },
       0},
      {"clear paint before it",
       [&](DrawList& l) {
         // Clear paint still occupies places 0 and 1 in the list, so the tint is reported as 2:
         // the index counts commands, not visible ones.
         l.add_rect(Rect2(10, 10, 50, 50), clear);
         quad(l, clear);
         l.add_rect(area, tint);
       },
       2},
      {"two-triangle quad of one colour", [&](DrawList& l) { quad(l, tint); }, 0},
      {"two-triangle quad shading from one colour to another",
       [&](DrawList& l) { quad(l, tint, Color(0.9f, 0.25f, 0.4f, 0.3f)); }, -1},
      {"a panel with border and shadow, a label, a bar, a line and a clipped box before it",
       [&](DrawList& l) {
         l.add_box(Rect2(14, 14, 50, 50), solid, clear, none, round, 4.0f);
         l.add_box(Rect2(10, 10, 50, 50), Color(0.2f, 0.1f, 0.1f, 0.8f), solid, edge, round);
         l.add_text(font.get(), 14, Vec2(12, 30), "HP 100", Color(1, 1, 1));
         l.begin_triangles();
         for (Vec2 p : {Vec2(0, 0), Vec2(5, 0), Vec2(5, 5)}) l.vertex(p, solid);
         l.end_triangles();
         l.begin_triangles(nullptr, true);
         for (Vec2 p : {Vec2(0, 0), Vec2(5, 0), Vec2(5, 5)}) l.vertex(p, solid, Vec2(0.5f, 1.0f));
         l.end_triangles();
         // Pushing and popping a clip adds no command: two boxes, a text, two triangle runs and
         // this box are 0 to 5, and the tint is 6.
         l.push_clip(Rect2(0, 0, 20, 20));
         l.add_rect(Rect2(10, 10, 50, 50), solid);
         l.pop_clip();
         l.add_rect(area, tint);
       },
       6},
      {"a clear box with a border before it",
       [&](DrawList& l) {
         // Only the fill is clear; the solid border does paint, and it is of the adjustable kind.
         l.add_box(Rect2(10, 10, 50, 50), clear, solid, edge, none);
         l.add_rect(area, tint);
       },
       1},
      {"a picture before it",
       [&](DrawList& l) {
         l.add_text(font.get(), 14, Vec2(12, 30), "HP 100", Color(1, 1, 1));
         l.add_texture(picture.get(), Rect2(10, 10, 16, 16), Rect2(0, 0, 1, 1), Color());
         l.add_rect(area, tint);
       },
       -1},
      {"textured triangles before it",
       [&](DrawList& l) {
         l.begin_triangles(picture.get());
         for (Vec2 p : {Vec2(0, 0), Vec2(5, 0), Vec2(5, 5)}) l.vertex(p, Color());
         l.end_triangles();
         l.add_rect(area, tint);
       },
       -1},
      {"a clear picture before it paints nothing",
       [&](DrawList& l) {
         // A texture is normally a bar to the tint, but with zero alpha it leaves no colour that
         // would need adjusting.
         l.add_texture(picture.get(), Rect2(10, 10, 16, 16), Rect2(0, 0, 1, 1), clear);
         l.add_rect(area, tint);
       },
       1},
      {"a tint clipped to a part before the whole one",
       [&](DrawList& l) {
         // The clipped tint isn't a candidate itself, but it counts as adjustable paint, so the
         // search goes on to the next command.
         l.push_clip(Rect2(0, 0, 100, 100));
         l.add_rect(area, tint);
         l.pop_clip();
         l.add_rect(area, tint);
       },
       1},
      {"rounded", [&](DrawList& l) { l.add_box(area, tint, tint, none, round); }, -1},
      {"soft shadow", [&](DrawList& l) { l.add_box(area, tint, tint, none, none, 4.0f); }, -1},
      {"border of another colour", [&](DrawList& l) { l.add_box(area, tint, solid, edge, none); }, -1},
      {"clear border: its band unfilled", [&](DrawList& l) { l.add_box(area, tint, clear, edge, none); }, -1},
      {"border of the same colour", [&](DrawList& l) { l.add_box(area, tint, tint, edge, none); }, 0},
      {"short of the edge", [&](DrawList& l) { l.add_rect(Rect2(0, 0, 320, 179), tint); }, -1},
      {"clipped to a part",
       [&](DrawList& l) {
         l.push_clip(Rect2(0, 0, 100, 100));
         l.add_rect(area, tint);
         l.pop_clip();
       },
       -1},
      {"clip holding the area",
       [&](DrawList& l) {
         // This clip spans -5 to 395 both ways and so cuts nothing from the area; a clip alone is
         // no reason to refuse.
         l.push_clip(Rect2(-5, -5, 400, 400));
         l.add_rect(area, tint);
         l.pop_clip();
       },
       0},
      {"opaque", [&](DrawList& l) { l.add_rect(area, solid); }, -1},
      {"only clear", [&](DrawList& l) { l.add_rect(area, clear); }, -1},
      {"an opaque cover later hides it",
       [&](DrawList& l) {
         // The opaque box hides the first tint and all that was drawn under the interface. The
         // last tint isn't taken either, although a plain box before it would otherwise be
         // allowed.
         l.add_rect(area, tint);
         l.add_rect(area, solid);
         l.add_rect(area, tint);
       },
       -1},
  };
  for (const Case& c : cases) {
    DrawList list;
    c.paint(list);
    EXPECT_EQ(list.leading_tint(area), c.tint) << c.what;
  }
}

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <functional>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gl/ui_renderer.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_window.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct Shot {
  int w, h;
  std::vector<unsigned char> px;
  Color at(int x, int y) const {
    const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
  }
  void save(const std::string& name) const {
    const auto dir = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
    std::filesystem::create_directories(dir);
    stbi_write_png((dir / name).string().c_str(), w, h, 4, px.data(), w * 4);
  }
};

Shot grab(int w, int h) {
  Shot s{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 4)};
  gl::read_pixels(0, 0, w, h, s.px.data());
  return s;
}

bool near(Color a, Color b, float tol = 0.04f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::shared_ptr<Texture> disc_icon(int size, Color c) {
  Image img(size, size, Color(0, 0, 0, 0));
  const float r = size * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (std::hypot(x + 0.5f - r, y + 0.5f - r) <= r - 1) img.set_pixel(x, y, c);
  auto t = Texture::from_image(std::move(img));
  t->mipmaps = false;
  return t;
}

}  // namespace

// A sample panel: a rounded, bordered, shadowed box, wrapped text and a button
// with its icon above the text, drawn by the batch renderer and probed.
TEST(UiRenderer, DrawsAPanelWithWrappedTextAndAnIconButton) {
  const int W = 480, H = 320;
  std::string err;
  auto ctx = gl::GlContext::create({W, H}, &err);
  ASSERT_NE(ctx, nullptr) << err;

  const Color clear(0.20f, 0.30f, 0.50f);
  const Color bg = Color::rgb8(0x1b, 0x33, 0x1d);
  const Color gold = Color::rgb8(0xcb, 0xb5, 0x8a);
  const Color red(0.9f, 0.1f, 0.1f);

  SceneTree tree;
  auto* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Hud", 10)));
  auto* panel = layer->add<PanelContainer>("Panel");
  auto style = std::make_shared<StyleBoxFlat>(bg);
  style->border_color = gold;
  style->set_border_width_all(3);
  style->set_corner_radius_all(14);
  style->shadow_size = 8;
  style->shadow_color = Color(0, 0, 0, 0.6f);
  style->set_content_margin_all(16);
  panel->style = style;
  panel->set_rect(Rect2(40, 30, 300, 0));
  auto* col = panel->add<VBoxContainer>("Col");
  col->separation = 12;
  auto* text = col->add<Label>("Text", "More precious gems from every strike of the pickaxe, \xC3\x97 2 \xC2\xB7 rank 3 \xE2\x96\xBC");
  text->autowrap = true;
  text->font_color = Color(1, 1, 1);
  text->font_size = 18;
  auto* button = col->add<Button>("Bag", "BAG");
  button->icon = disc_icon(32, red);
  button->icon_position = IconPosition::Top;
  button->size_flags_horizontal = SIZE_SHRINK_CENTER;
  auto normal = std::make_shared<StyleBoxFlat>(Color::rgb8(0x35, 0x44, 0x32));
  normal->set_corner_radius_all(6);
  normal->set_content_margin_all(8);
  button->style_normal = normal;

  UiRenderer renderer;
  glViewport(0, 0, W, H);
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer.draw(tree, Vec2(W, H), W, H);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const Shot shot = grab(W, H);
  shot.save("ui_panel.png");

  const Rect2 pr = panel->global_rect();
  ASSERT_GT(text->line_count(), 1);
  ASSERT_GT(pr.size.y, 150);
  const int px0 = static_cast<int>(pr.position.x), py0 = static_cast<int>(pr.position.y);
  const int px1 = static_cast<int>(pr.end().x), py1 = static_cast<int>(pr.end().y);
  const int midy = (py0 + py1) / 2;

  // Border on every side, background inside, the clear colour well outside.
  EXPECT_TRUE(near(shot.at(px0 + 1, midy), gold)) << "left border";
  EXPECT_TRUE(near(shot.at(px1 - 2, midy), gold)) << "right border";
  EXPECT_TRUE(near(shot.at((px0 + px1) / 2, py0 + 1), gold)) << "top border";
  EXPECT_TRUE(near(shot.at(px0 + 8, midy), bg)) << "background";
  EXPECT_TRUE(near(shot.at(W - 5, 5), clear)) << "outside";
  // Rounded corner: the rectangle's corner pixel lies outside the radius.
  EXPECT_FALSE(near(shot.at(px0 + 1, py0 + 1), gold, 0.15f));
  EXPECT_FALSE(near(shot.at(px0 + 1, py0 + 1), bg, 0.15f));
  // The shadow darkens below the panel.
  const Color below = shot.at((px0 + px1) / 2, py1 + 3);
  EXPECT_LT(below.b, clear.b - 0.08f);

  // Wrapped text: light pixels on each line's band, none past the content width.
  const float lh = text->used_font().metrics(18).line_height;
  const Rect2 tr = text->global_rect();
  for (int line = 0; line < text->line_count(); ++line) {
    int bright = 0;
    const int y0 = static_cast<int>(tr.position.y + line * lh), y1 = static_cast<int>(y0 + lh);
    for (int y = y0; y < y1; ++y)
      for (int x = static_cast<int>(tr.position.x); x < static_cast<int>(tr.end().x); ++x) bright += shot.at(x, y).g > 0.8f;
    EXPECT_GT(bright, 20) << "line " << line;
  }
  int stray = 0;
  for (int y = static_cast<int>(tr.position.y); y < static_cast<int>(tr.end().y); ++y)
    for (int x = px1 - 12; x < px1 - 4; ++x) stray += shot.at(x, y).g > 0.8f;
  EXPECT_EQ(stray, 0);

  // The icon sits above the button's text.
  const Rect2 br = button->global_rect();
  const Vec2 icon_c(br.center().x, br.position.y + 8 + 16);
  EXPECT_TRUE(near(shot.at(static_cast<int>(icon_c.x), static_cast<int>(icon_c.y)), red, 0.06f));
  int label_px = 0;
  for (int y = static_cast<int>(icon_c.y + 18); y < static_cast<int>(br.end().y); ++y)
    for (int x = static_cast<int>(br.position.x); x < static_cast<int>(br.end().x); ++x) label_px += shot.at(x, y).r > 0.7f && shot.at(x, y).g > 0.7f;
  EXPECT_GT(label_px, 10);
  EXPECT_TRUE(near(shot.at(static_cast<int>(br.position.x + 3), static_cast<int>(br.center().y)), Color::rgb8(0x35, 0x44, 0x32)));
  // A program per kind of paint (shadow, box, text, icon, solid): a software
  // rasteriser runs every branch of one shared program for every pixel.
  EXPECT_LE(renderer.stats().draw_calls, 8);
}

// The canvas scales to the framebuffer and the pass leaves GL state as it found it.
TEST(UiRenderer, ScalesTheCanvasAndRestoresState) {
  std::string err;
  auto ctx = gl::GlContext::create({400, 200}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  SceneTree tree;
  auto* rect = tree.root()->add<ColorRect>("Half", Color(1, 0, 0));
  rect->set_rect(Rect2(0, 0, 100, 50));  // a quarter of a 200 x 100 canvas
  auto* clipper = tree.root()->add<Control>("Clip");
  clipper->clip_contents = true;
  clipper->set_rect(Rect2(150, 50, 20, 20));
  clipper->add<ColorRect>("Big", Color(0, 1, 0))->set_rect(Rect2(-50, -50, 200, 200));
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  UiRenderer renderer;
  renderer.draw(tree, Vec2(200, 100), 400, 200);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  const Shot s = grab(400, 200);
  EXPECT_TRUE(near(s.at(195, 95), Color(1, 0, 0)));
  EXPECT_TRUE(near(s.at(205, 105), Color(0, 0, 0)));
  // Scissor: the green child shows only inside its clipping parent (300..340, 100..140).
  EXPECT_TRUE(near(s.at(320, 120), Color(0, 1, 0)));
  EXPECT_TRUE(near(s.at(290, 120), Color(0, 0, 0)));
  EXPECT_TRUE(near(s.at(320, 150), Color(0, 0, 0)));
}

// Every control kind and the custom drawing primitives on one screen, scaled
// from the design canvas to a larger framebuffer.
TEST(UiRenderer, DrawsEveryControlKind) {
  const int W = 864, H = 486;  // 0.75 of the design canvas
  std::string err;
  auto ctx = gl::GlContext::create({W, H}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  SceneTree tree;
  auto* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Menu", 30)));
  auto* panel = layer->add<PanelContainer>("Settings");
  panel->set_rect(Rect2(20, 20, 420, 600));
  auto* col = panel->add<VBoxContainer>("Col");
  col->separation = 8;
  auto* heading = col->add<Label>("Heading", "PLAYER SETTINGS");
  heading->font_size = 28;
  heading->shadow_color = Color(0, 0, 0, 1);
  heading->outline_size = 1;
  auto* name = col->add<LineEdit>("Name");
  name->placeholder_text = "Player name";
  auto* pass = col->add<LineEdit>("Password");
  pass->secret = true;
  pass->set_text("secret");
  pass->grab_focus();
  auto* gender = col->add<OptionButton>("Gender");
  gender->add_item("Male");
  gender->add_item("Female");
  auto* slider = col->add<HSlider>("Sensitivity");
  slider->set_min(0.3);
  slider->set_max(2.5);
  slider->set_step(0.1);
  slider->set_value(1.0);
  auto* invert = col->add<CheckButton>("Invert", "Invert vertical mouse look");
  invert->set_pressed_no_signal(true);
  auto* bar = col->add<ProgressBar>("Health");
  bar->set_value(64);
  auto* disabled = col->add<Button>("Disabled", "MORE MATERIALS NEEDED");
  disabled->set_disabled(true);
  auto* scroll = col->add<ScrollContainer>("Help");
  scroll->set_custom_minimum_size({0, 110});
  auto* lines = scroll->add<VBoxContainer>("Lines");
  for (int i = 0; i < 12; ++i) lines->add<Label>("L", "Help line " + std::to_string(i + 1));
  scroll->set_scroll_vertical(40);

  auto* canvas = layer->add<Control>("Canvas");
  canvas->set_rect(Rect2(480, 20, 640, 300));
  canvas->on_draw = [](Control&, Painter& p) {
    StyleBoxFlat box(Color(0.1f, 0.1f, 0.12f));
    box.border_color = Color(0.9f, 0.7f, 0.3f);
    box.set_border_width(SIDE_LEFT, 6);
    box.set_border_width(SIDE_TOP, 2);
    box.set_corner_radius(CORNER_TOP_LEFT, 30);
    box.set_corner_radius(CORNER_BOTTOM_RIGHT, 10);
    p.draw_style_box(box, Rect2(0, 0, 640, 300));
    p.draw_circle({80, 80}, 40, Color(0.3f, 0.8f, 0.5f));
    p.draw_circle_outline({200, 80}, 40, Color(1, 1, 1), 3);
    p.draw_arc({320, 80}, 40, 0, 4.0f, Color(1, 0.4f, 0.4f), 6);
    p.draw_filled_arc({440, 80}, 40, -1.0f, 2.0f, Color(0.4f, 0.5f, 1.0f));
    p.draw_polygon({{520, 40}, {600, 40}, {600, 120}, {560, 70}, {520, 120}}, Color(1, 0.85f, 0.3f));
    p.draw_polyline({{40, 180}, {120, 150}, {200, 200}, {280, 160}}, Color(0.8f, 0.8f, 1), 3);
    p.draw_dashed_line({320, 170}, {600, 170}, Color(1, 1, 1), 2, 8);
    p.draw_colored_polygon({{320, 200}, {420, 200}, {370, 280}}, {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)});
    auto& font = *default_theme().font;
    p.draw_string_shadow(font, {40, 270}, "Custom text \xC3\x97 \xC2\xB7 \xE2\x96\xBC", 24, Color(1, 1, 1), Color(0, 0, 0));
    p.draw_rect(Rect2(450, 230, 160, 50), Color(1, 1, 1), false, 2);
  };

  auto* confirm = layer->add<ConfirmationDialog>("Quit");
  confirm->set_title("Exit game");
  confirm->set_text("Save progress and close the game?");
  confirm->exclusive = false;  // no shade: the probes read true colours
  confirm->popup_centered({320, 0});

  glClearColor(0.25f, 0.3f, 0.35f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  UiRenderer renderer;
  renderer.draw(tree, Vec2(1152, 648), W, H);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const Shot shot = grab(W, H);
  shot.save("ui_controls.png");
  const float k = 0.75f;
  auto at = [&](Vec2 canvas_pt) { return shot.at(static_cast<int>(canvas_pt.x * k), static_cast<int>(canvas_pt.y * k)); };
  // The filled circle, the switch's "on" colour and the progress fill.
  EXPECT_TRUE(near(at({560, 100}), Color(0.3f, 0.8f, 0.5f)));
  const Rect2 fill = bar->global_rect();
  EXPECT_TRUE(near(at(fill.position + Vec2(10, fill.size.y / 2)), Color(0.4f, 0.65f, 0.45f), 0.06f));
  EXPECT_FALSE(near(at(fill.position + Vec2(fill.size.x - 6, fill.size.y / 2)), Color(0.4f, 0.65f, 0.45f), 0.06f));
  // The help list starts at its third line (scrolled by 40 px before the first layout).
  EXPECT_EQ(scroll->scroll_vertical(), 40);
  // The dialog's buttons sit side by side in the middle.
  Button* ok = confirm->ok_button();
  Button* cancel = confirm->cancel_button();
  EXPECT_NEAR(cancel->global_rect().position.x - ok->global_rect().end().x, 12, 1);
  EXPECT_NEAR((ok->global_rect().position.x + cancel->global_rect().end().x) / 2, confirm->global_rect().center().x, 2);
}

// Draws of one kind are gathered past others that do not overlap them: the picture
// is the one painting every command in order gives, in far fewer draws. What paints
// nothing (a clear box, the clear inside of a frame) is not drawn, and an unchanged
// list is not sent again.
TEST(UiRenderer, BatchesWithoutChangingThePicture) {
  const int W = 320, H = 200;
  std::string err;
  auto ctx = gl::GlContext::create({W, H}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  text::Font* font = default_theme().font.get();
  const auto icon = disc_icon(16, Color(0.9f, 0.2f, 0.2f));
  const float none[4] = {0, 0, 0, 0}, round[4] = {6, 6, 6, 6}, edge[4] = {2, 2, 2, 2};
  std::vector<std::function<void(DrawList&)>> steps;
  steps.push_back([](DrawList& l) { l.add_rect(Rect2(0, 0, W, H), Color(0.1f, 0.12f, 0.15f)); });
  for (int i = 0; i < 4; ++i) {
    const Rect2 r(10 + 76.0f * i, 20, 64, 56);
    steps.push_back([=](DrawList& l) { l.add_box(r, Color(0, 0, 0, 0.5f), Color(), none, round, 6); });
    steps.push_back([=](DrawList& l) { l.add_box(r, Color(0.2f, 0.3f, 0.25f, 0.9f), Color(0.8f, 0.7f, 0.3f), edge, round); });
    steps.push_back([=](DrawList& l) { l.add_text(font, 14, r.position + Vec2(8, 40), "Shop", Color(1, 1, 1)); });
    steps.push_back([=](DrawList& l) {
      l.begin_triangles();
      l.vertex(r.position + Vec2(40, 8), Color(0.3f, 0.8f, 0.9f));
      l.vertex(r.position + Vec2(56, 24), Color(0.3f, 0.8f, 0.9f));
      l.vertex(r.position + Vec2(40, 24), Color(0.9f, 0.8f, 0.3f, 0.6f));
      l.end_triangles();
    });
    steps.push_back([=](DrawList& l) { l.add_texture(icon.get(), Rect2(r.position + Vec2(8, 6), Vec2(16)), Rect2(0, 0, 1, 1), Color(1, 1, 1)); });
  }
  // Over two of the buttons, so their order against it matters.
  steps.push_back([=](DrawList& l) {
    l.add_box(Rect2(60, 50, 140, 120), Color(0.5f, 0.4f, 0.8f, 0.6f), Color(1, 1, 1, 0.8f), edge, round);
  });
  steps.push_back([=](DrawList& l) { l.add_text(font, 16, Vec2(70, 110), "Rewards [J]", Color(1, 0.9f, 0.5f)); });
  steps.push_back([=](DrawList& l) { l.add_box(Rect2(0, 0, W, H), Color(0.2f, 0.3f, 0.4f, 0.0f), Color(), none, none); });
  steps.push_back([=](DrawList& l) { l.add_box(Rect2(20, 90, 280, 100), Color(0, 0, 0, 0), Color(0.9f, 0.9f, 0.9f), edge, round); });
  steps.push_back([=](DrawList& l) { l.add_rect(Rect2(150, 150, 40, 30), Color(0.15f, 0.25f, 0.4f, 0.3f)); });

  UiRenderer renderer;
  // Painting in order: one command per pass.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  int one_by_one = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    DrawList l;
    steps[i](l);
    renderer.render(l, Vec2(W, H), W, H);
    one_by_one += renderer.stats().draw_calls;
    if (i == steps.size() - 3) EXPECT_EQ(renderer.stats().draw_calls, 0) << "a clear box is drawn";
  }
  const Shot in_order = grab(W, H);

  DrawList all;
  for (auto& f : steps) f(all);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer.render(all, Vec2(W, H), W, H);
  const int batched = renderer.stats().draw_calls;
  EXPECT_EQ(renderer.stats().uploads, 1);
  const Shot shot = grab(W, H);
  shot.save("ui_batching.png");
  int differ = 0;
  for (std::size_t i = 0; i < shot.px.size(); ++i) differ += std::abs(int(shot.px[i]) - int(in_order.px[i])) > 1;
  EXPECT_EQ(differ, 0);
  EXPECT_LE(batched * 2, one_by_one) << batched << " draws against " << one_by_one;
  // Inside the frame's clear middle the buttons and the panel still show.
  EXPECT_TRUE(near(shot.at(150, 130), in_order.at(150, 130), 0.005f));

  // The same list again: drawn from the buffer as it is.
  renderer.render(all, Vec2(W, H), W, H);
  EXPECT_EQ(renderer.stats().uploads, 0);
  EXPECT_EQ(renderer.stats().draw_calls, batched);
}

// A translucent colour over the whole window (a storm's shade) is blended in by the
// 3D view's tone mapping when the window is wired as the game wires it: painted
// first by the interface, or after paint whose colours can be adjusted to go over
// it instead (a bordered panel with a soft shadow, a shaded quad, a label). The
// picture stays within an 8-bit step or two of the interface painting it, with one
// draw fewer. Drawn on its own, the interface still paints it.
TEST(UiRenderer, ALeadingTintIsBlendedInByTheViewsToneMapping) {
  struct Frame {
    Image image;
    int ui_draws;
    bool blended;
  };
  auto frame = [](bool wired, bool paint_before) -> Frame {
    SceneTree tree;
    auto env = std::make_shared<Environment>();
    env->background = Environment::Background::Color;
    env->background_color = Color(0.3f, 0.5f, 0.8f);
    env->tonemap_mode = Environment::Tonemap::Filmic;
    tree.root()->add<WorldEnvironment>()->environment = env;
    tree.root()->add<DirectionalLight3D>()->look_at(Vec3(-0.4f, -1.0f, -0.5f));
    auto* cam = tree.root()->add<Camera3D>();
    cam->set_position(Vec3(0, 0.5f, 3));
    cam->look_at(Vec3(0));
    tree.root()->add<MeshInstance3D>()->mesh = box_mesh(Vec3(1.0f));
    auto* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Hud", 10)));
    if (paint_before) {
      auto* panel = layer->add<Panel>("Vitals");
      auto style = std::make_shared<StyleBoxFlat>(Color(0.12f, 0.1f, 0.08f, 0.75f));
      style->border_color = Color(0.8f, 0.65f, 0.3f);
      style->set_border_width_all(2);
      style->set_corner_radius_all(5);
      style->shadow_size = 6;
      style->shadow_offset = Vec2(2, 3);
      panel->style = style;
      panel->set_rect(Rect2(8, 8, 90, 44));
      auto* hp = layer->add<Label>("Hp", "HP 100");
      hp->font_color = Color(0.95f, 0.9f, 0.8f);
      hp->set_rect(Rect2(14, 14, 80, 20));
      layer->add<Control>("Quad")->on_draw = [](Control&, Painter& p) {
        p.draw_colored_polygon({{110, 50}, {150, 50}, {150, 86}, {110, 86}},
                               {Color(1, 0, 0), Color(0, 1, 0, 0.6f), Color(0, 0, 1), Color(1, 1, 1, 0.3f)});
      };
    }
    layer->add<ColorRect>("Shade", Color(0.15f, 0.25f, 0.4f, 0.35f))->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    layer->add<ColorRect>("Badge", Color(0.9f, 0.8f, 0.3f))->set_rect(Rect2(10, 70, 30, 20));

    GameWindow::Options o;
    o.width = 160;
    o.height = 96;
    o.visible = false;
    std::string err;
    auto w = GameWindow::create(tree, o, &err);
    EXPECT_NE(w, nullptr) << err;
    if (!w) return {};
    std::shared_ptr<UiRenderer> ui;
    if (wired) {
      ui = attach_interface(*w, tree);
    } else {
      ui = std::make_shared<UiRenderer>();
      GameWindow* win = w.get();
      w->add_overlay_pass([ui, win, &tree](int fw, int fh) { ui->draw(tree, win->canvas_size(), fw, fh); },
                          [ui, win, &tree] { return ui->prepare(tree, win->canvas_size()); });
    }
    Frame f{w->render_to_image(), ui->stats().draw_calls, w->renderer().output_tint_applied()};
    return f;
  };
  for (bool paint_before : {false, true}) {
    SCOPED_TRACE(paint_before ? "paint before the tint" : "tint painted first");
    const Frame painted = frame(false, paint_before), blended = frame(true, paint_before);
    ASSERT_FALSE(painted.image.empty());
    ASSERT_EQ(blended.image.data().size(), painted.image.data().size());
    EXPECT_FALSE(painted.blended);
    EXPECT_TRUE(blended.blended);
    EXPECT_EQ(blended.ui_draws, painted.ui_draws - 1);
    int worst = 0;
    for (std::size_t i = 0; i < painted.image.data().size(); ++i)
      worst = std::max(worst, std::abs(int(blended.image.data()[i]) - int(painted.image.data()[i])));
    EXPECT_LE(worst, paint_before ? 2 : 1);
    // The shade is there: the sky is darker than its own colour.
    EXPECT_LT(blended.image.get_pixel(150, 5).b, 0.75f);
  }
}

/*
 * Draws a full-screen map in three separately timed parts. Changes of view go through
 * refresh_map(), which recomputes the layout and copies the routes and landmarks, while the costly
 * terrain picture waits for _process(). _draw() then lays vector markers over that picture,
 * reading the player, enemies and gems live. Picture and markers share two values, origin and
 * radius: pixel_colour() turns a pixel into a world position and point() does the reverse, so a
 * change to one mapping must be made in the other or the markers slide off the land.
 */
#include "interface/full_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world_stream.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "island/lookout_trail.h"

namespace game {

using engine::text::format;

using engine::Color;
using engine::InputEvent;
using engine::ui::Rect2;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;
namespace key = engine::key;

const Color FullMap::GOLD = Color::rgb8(0xd6, 0xb7, 0x79);
const Color FullMap::IVORY = Color::rgb8(0xef, 0xe6, 0xcf);
const Color FullMap::INK = Color::rgb8(0x11, 0x1f, 0x26);

namespace {

const Color kLow = Color::rgb8(0x47, 0x6d, 0x56);
const Color kHigh = Color::rgb8(0x9b, 0x9a, 0x7b);
const Color kCave = Color::rgb8(0x66, 0x61, 0x7a);
const Color kShallow = Color::rgb8(0x32, 0x5e, 0x71);
const Color kDeep = Color::rgb8(0x17, 0x2f, 0x49);
const Color kShadow(0.0f, 0.0f, 0.0f, 0.85f);
const Color kDarkBox(0.04f, 0.07f, 0.08f, 0.86f);
const Color kSand = Color::rgb8(0xd9, 0xc4, 0x94);
const Color kEnemy = Color::rgb8(0xe8, 0x3c, 0x36);
const Color kGem = Color::rgb8(0xf2, 0xc9, 0x4c);
// Screen pixels kept free around the map area: kHeading above it for the title and region lines,
// kFooter below it for the zoom buttons and the hint, kPad at the sides.
constexpr float kPad = 18.0f;
constexpr float kHeading = 78.0f;
constexpr float kFooter = 64.0f;
constexpr int kLabelSize = 13;

// The blend target carries the colour's own alpha, so shading changes brightness and leaves
// opacity alone. A t of 0 returns the colour unchanged and 1 gives full white.
Color lightened(Color c, double t) { return c.lerp(Color(1, 1, 1, c.a), static_cast<float>(t)); }
Color darkened(Color c, double t) { return c.lerp(Color(0, 0, 0, c.a), static_cast<float>(t)); }

// Touching edges count as inside, so a name box flush with the border of the square is still
// accepted.
bool encloses(const Rect2& outer, const Rect2& inner) {
  return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y &&
         inner.end().x <= outer.end().x && inner.end().y <= outer.end().y;
}

void text(ui::Painter& p, Vec2 baseline, const std::string& s, int size, Color c = FullMap::IVORY) {
  p.draw_string_shadow(*FantasyUi::serif(), baseline, s, size, c, kShadow, Vec2(1.5f, 1.5f));
}

ui::Button* map_button(ui::Control* parent, const char* name, const char* label) {
  auto* b = parent->add<ui::Button>(name, label);
  auto normal = FantasyUi::style(FullMap::INK.with_alpha(0.94f), FullMap::GOLD);
  auto hover = FantasyUi::style(FullMap::INK.lerp(FullMap::GOLD, 0.18f), FullMap::IVORY);
  // The margins are set before the boxes are handed out. Each box is then shared by several button
  // states, so a later change through one state would show in the others too.
  for (auto* box : {&normal, &hover}) (*box)->set_content_margin_all(8.0f);
  b->style_normal = normal;
  b->style_focus = normal;
  b->style_disabled = normal;
  b->style_hover = hover;
  b->style_pressed = hover;
  b->font = FantasyUi::serif();
  b->font_size = 16;
  b->font_color = FullMap::IVORY;
  b->font_hover_color = Color(1, 1, 1, 1);
  b->font_pressed_color = FullMap::GOLD;
  b->font_focus_color = FullMap::IVORY;
  b->focus_mode = ui::FocusMode::None;
  return b;
}

}  // namespace

FullMap::FullMap(std::string name) : Control(std::move(name)) {}

void FullMap::setup(Survival& g) {
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  mouse_filter = ui::MouseFilter::Stop;
  // The buttons are the first four children; place_buttons() relies on that order.
  close_button = map_button(this, "CloseMap", "CLOSE  [M]");
  close_button->pressed.connect([this] { close_map(); });
  zoom_in_button = map_button(this, "ZoomIn", "+");
  zoom_in_button->pressed.connect([this] { zoom_by(BUTTON_ZOOM); });
  zoom_out_button = map_button(this, "ZoomOut", "-");
  zoom_out_button->pressed.connect([this] { zoom_by(1.0 / BUTTON_ZOOM); });
  recenter_button = map_button(this, "Recenter", "LOCATE ME");
  recenter_button->pressed.connect([this] { recenter(); });
  resized.connect([this] { refresh_map(); });
  hide();
  set_process(true);
  // Key input stays on although the map starts hidden, because the M key that opens it arrives
  // through _input().
  set_process_input(true);
}

Vec3 FullMap::player_position() const {
  // Without a game or a player this is the world origin, so recentring, distances and markers
  // still have a defined position to work from.
  return game && game->player ? game->player->global_position() : Vec3(0.0f);
}

// Opening and the view --------------------------------------------------------------------------

void FullMap::open() {
  if (!game || !game->player || game->player->controls_locked) return;
  // Opening recentres on the player but leaves radius alone, so the zoom of the last visit is
  // kept. The map is shown before _menu_state() runs because panel_open() answers with
  // is_visible().
  origin = player_position();
  show();
  refresh_map();
  game->_menu_state();
}

void FullMap::close_map() {
  // The release that ends a drag may come after the map is hidden. Clearing both flags here keeps
  // the next opening from panning with no button held, or from ignoring the mouse.
  dragging = false;
  touch_pan_ = false;
  hide();
  if (game) game->_menu_state();
}

void FullMap::zoom_by(double factor) {
  // The factor multiplies the half-width, so values below 1 zoom in: 180 m times 0.65 gives 117 m.
  // Zero, negative and non-finite factors are dropped because a bad radius would spoil the scale
  // in point() and pan().
  if (!std::isfinite(factor) || factor <= 0.0) return;
  radius = std::clamp(radius * factor, MIN_RADIUS, MAX_RADIUS);
  refresh_map();
}

void FullMap::recenter() {
  origin = player_position();
  refresh_map();
}

void FullMap::pan(Vec2 relative) {
  const float side = std::min(map_rect.size.x, map_rect.size.y);
  if (side <= 0.0f || !std::isfinite(relative.x) || !std::isfinite(relative.y)) return;
  // The shorter side of the map area spans 2 * radius metres. With a side of 600 px and a radius
  // of 180 m a pixel is 0.6 m, so a drag of 50 px to the right moves the centre 30 m west and the
  // land appears to follow the pointer.
  const double metres = 2.0 * radius / side;
  origin.x = static_cast<float>(std::clamp(origin.x - relative.x * metres, -PAN_LIMIT, PAN_LIMIT));
  origin.z = static_cast<float>(std::clamp(origin.z - relative.y * metres, -PAN_LIMIT, PAN_LIMIT));
  refresh_map();
}

// Layout ------------------------------------------------------------------------------------------

void FullMap::layout(Vec2 s) {
  side_bar = s.x >= SIDE_BAR_FROM;
  const float right = side_bar ? SIDE_BAR_WIDTH + kPad : 0.0f;
  // On a 1280 x 720 screen the side bar takes 258 px, leaving an area of 986 x 578. MIN_AREA keeps
  // both sides positive on tiny windows, which point() needs for a usable scale.
  const Vec2 area(std::max(MIN_AREA, s.x - 2.0f * kPad - right), std::max(MIN_AREA, s.y - kHeading - kFooter));
  map_rect = Rect2(Vec2(kPad, kHeading), area);
  place_buttons();
}

void FullMap::place_buttons() {
  // Layout can run before setup() has made the buttons. They are made together, so testing the
  // first pointer covers the other three.
  if (!close_button) return;
  const Vec2 s = size();
  const Vec2 close = close_button->minimum_size();
  close_button->set_rect(Rect2(Vec2(s.x - kPad - close.x, kPad), close));
  float x = map_rect.position.x;
  const float y = map_rect.end().y + 12.0f;
  for (ui::Button* b : {zoom_in_button, zoom_out_button, recenter_button}) {
    // A floor of 44 x 40 px keeps the short \"+\" and \"-\" buttons easy to hit. With the 12 px
    // gap above them, 40 px buttons end 52 px into the 64 px footer.
    const Vec2 m = glm::max(b->minimum_size(), Vec2(44.0f, 40.0f));
    b->set_rect(Rect2(Vec2(x, y), m));
    x += m.x + 10.0f;
  }
}

Rect2 FullMap::square() const {
  const float side = std::min(map_rect.size.x, map_rect.size.y);
  return Rect2(map_rect.center() - Vec2(side * 0.5f), Vec2(side));
}

Vec2 FullMap::point(const Vec3& world) const {
  // World x runs to the right and world z runs down the screen, so north is negative z. Height is
  // ignored. The result is not limited to the square, so callers test it before drawing.
  const float units = std::min(map_rect.size.x, map_rect.size.y) / static_cast<float>(2.0 * radius);
  return map_rect.center() + Vec2(world.x - origin.x, world.z - origin.z) * units;
}

std::string FullMap::region_name() const {
  // Without the streamed world the whole island is Diderezo.
  return game && game->world_stream ? WorldStream::region(player_position()) : "Diderezo";
}

// The picture -------------------------------------------------------------------------------------

void FullMap::rebuild_targets() {
  // The order matters twice: a landmark's index plus one is its number on the map and in the side
  // bar, and earlier entries get first claim on space for their names. The navigation targets
  // therefore come before the fixed places. A missing or different navigation object makes the
  // cast null and adds nothing.
  targets.clear();
  if (game && game->presentation)
    if (auto* nav = dynamic_cast<NavigationHud*>(game->presentation->navigation))
      for (const NavigationHud::Target& t : nav->targets) targets.push_back({t.name, t.at, t.color});
  const Vec3 summit = lookout_trail::TRAIL.back();
  targets.push_back({"MEADOW SANCTUARY", Vec3(-30.0f, 0.0f, -238.0f), GOLD});
  targets.push_back({"SUMMIT", summit, GOLD});
  targets.push_back({"SOUTH BRIDGE", Vec3(static_cast<float>(EnvironmentArt::river_center(0.0)), 0.8f, 0.0f), GOLD});
  targets.push_back(
      {"NORTH BRIDGE", Vec3(static_cast<float>(EnvironmentArt::river_center(-190.0)), 0.8f, -190.0f), GOLD});
  targets.push_back({"CAVE NORTH EXIT", Vec3(0.0f, 0.0f, -182.0f), Color::rgb8(0x8b, 0xd9, 0xdc)});
}

void FullMap::refresh_map() {
  // Landmarks and routes are copies taken here, so a change in their sources shows after the next
  // refresh, unlike the enemies and gems that _draw() reads itself.
  layout(size());
  if (const EnvironmentArt* art = game ? game->terrain() : nullptr)
    walking_routes = world_routes::routes(*art);
  else
    walking_routes.clear();
  rebuild_targets();
}

Color FullMap::pixel_colour(int x, int y) const {
  // Dividing by the last index, not the size, puts pixel 0 exactly at origin - radius and pixel
  // 383 at origin + radius, matching the edges of the square that point() maps to.
  constexpr double last = PICTURE_SIZE - 1;
  const double wx = origin.x + (x / last * 2.0 - 1.0) * radius;
  const double wz = origin.z + (y / last * 2.0 - 1.0) * radius;
  // The cave test comes before the height query, so the passage shows in its own colour whatever
  // the terrain above it does, and its pixels cost no query.
  if (wz > -180.0 && wz < -28.0 && std::abs(wx) < EnvironmentArt::cave_half_width(wz)) return kCave;
  const EnvironmentArt* art = game ? game->terrain() : nullptr;
  const double h = art ? art->height_at(wx, wz) : 0.0;
  // Water deepens in colour over 12 m below the -0.75 m threshold: a height of -6.75 m gives a
  // blend of 0.5. It returns early, so water gets neither shading nor contours.
  if (h < -0.75) return kShallow.lerp(kDeep, static_cast<float>(std::clamp((-h - 0.75) / 12.0, 0.0, 1.0)));
  Color c = kLow.lerp(kHigh, static_cast<float>(std::clamp(h / 65.0, 0.0, 1.0)));
  // Relief comes from a second sample 1.5 m east and 1.5 m north. Ground that rises 2 m towards it
  // is lightened by 0.15 and ground that falls 2 m is darkened by 0.15; the caps of 0.22 and 0.3
  // keep cliffs from turning white or black.
  const double slope = (art ? art->height_at(wx + 1.5, wz - 1.5) : 0.0) - h;
  c = lightened(c, std::clamp(slope * 0.075, 0.0, 0.22));
  c = darkened(c, std::clamp(-slope * 0.075, 0.0, 0.3));
  double contour = std::fmod(h, 5.0);
  // std::fmod keeps the sign of its input, and land here can lie down to -0.75 m. Without the
  // shift each such height would pass the test below and be darkened; with it, -0.1 becomes 4.9
  // and is left alone, while 10.1 gives 0.1 and draws a contour.
  if (contour < 0.0) contour += 5.0;
  if (contour < 0.18) c = darkened(c, 0.1);
  return c;
}

void FullMap::rebuild_if_needed() {
  if (built_view_ && built_view_->first.x == origin.x && built_view_->first.z == origin.z &&
      built_view_->second == radius)
    return;
  built_view_ = std::make_pair(origin, radius);
  engine::Image img(PICTURE_SIZE, PICTURE_SIZE);
  for (int y = 0; y < PICTURE_SIZE; ++y)
    for (int x = 0; x < PICTURE_SIZE; ++x) img.set_pixel(x, y, pixel_colour(x, y));
  // The image is copied here because the original is moved into the texture below. After the first
  // build the same texture object is kept and just gets a new image.
  map_image = img;
  if (!map_texture) {
    map_texture = engine::Texture::from_image(std::move(img));
    map_texture->repeat = false;
    map_texture->mipmaps = false;
  } else {
    map_texture->set_image(std::make_shared<engine::Image>(std::move(img)));
  }
  ++rebuild_count;
}

void FullMap::_process(double delta) {
  // The clock runs while the map is hidden too; it drives the enemy pulse alone, so its absolute
  // value does not matter.
  clock_ms_ += delta * 1000.0;
  if (!is_visible()) return;
  rebuild_if_needed();
}

// Drawing -----------------------------------------------------------------------------------------

void FullMap::draw_landmarks(ui::Painter& p, const Rect2& sq) {
  auto& font = *FantasyUi::serif();
  // The 12 px inset leaves room for a disc of radius 10 and its outline, so markers stay inside
  // the terrain square.
  const Rect2 inner = sq.shrink(12.0f, 12.0f, 12.0f, 12.0f);
  constexpr float kDisc = 10.0f;
  // The discs first, so that no later disc is drawn over an earlier name.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Vec2 at = point(targets[i].at);
    if (inner.has_point(at)) drawn.discs.push_back({static_cast<int>(i) + 1, at});
  }
  std::vector<Rect2> taken;
  for (const auto& [number, at] : drawn.discs) {
    const Landmark& t = targets[static_cast<std::size_t>(number - 1)];
    p.draw_circle(at, kDisc, kDarkBox);
    p.draw_circle_outline(at, kDisc, t.color, 2.0f);
    const std::string n = std::to_string(number);
    const Vec2 nsize = ui::Painter::measure(font, n, 12);
    p.draw_string(font, Vec2(std::round(at.x - nsize.x * 0.5f), std::round(at.y + 4.5f)), n, 12, t.color);
  }
  for (const auto& [number, at] : drawn.discs) {
    const Landmark& t = targets[static_cast<std::size_t>(number - 1)];
    const Vec2 tsize = ui::Painter::measure(font, t.name, kLabelSize);
    const Vec2 box_size(tsize.x + 14.0f, 22.0f);
    Rect2 box(Vec2(at.x + 12.0f, at.y - 12.0f - box_size.y), box_size);
    // A name that would run past the right edge flips to the left of its disc. With the disc at x
    // 700, a box 114 wide and the edge at 800, 826 is too far, so the box starts at 574 and ends
    // 12 px short of the disc centre.
    if (box.end().x > sq.end().x) box.position.x = at.x - 12.0f - box_size.x;
    box.position = glm::round(box.position);
    // A name covers no earlier name and no other landmark's disc.
    bool clear = encloses(sq, box) &&
                 std::none_of(taken.begin(), taken.end(), [&](const Rect2& o) { return o.intersects(box); });
    for (const auto& [other, other_at] : drawn.discs)
      if (clear && other != number)
        clear = !box.intersects(Rect2(other_at - Vec2(kDisc), Vec2(2.0f * kDisc)));
    // A name without free space is left out, not moved. Its disc is still drawn, and the number
    // leads to the name in the side bar when that is shown.
    if (!clear) continue;
    auto style = FantasyUi::style(kDarkBox, t.color.lerp(Color(0, 0, 0, 1), 0.3f));
    style->set_content_margin_all(3.0f);
    p.draw_style_box(*style, box);
    text(p, box.position + Vec2(7.0f, 16.0f), t.name, kLabelSize, t.color);
    taken.push_back(box);
    drawn.labels.push_back({number, t.name, box});
  }
}

void FullMap::draw_side_bar(ui::Painter& p) {
  const Vec3 me = player_position();
  float x = map_rect.end().x + kPad, y = map_rect.position.y + 18.0f;
  text(p, Vec2(x, y), "LANDMARKS", 17, GOLD);
  y += 30.0f;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Landmark& t = targets[i];
    const std::string title = format("%d  %s", static_cast<int>(i) + 1, t.name.c_str());
    // This is the flat distance over the ground, without height, unlike the NEARBY test in
    // _draw(), which measures in three dimensions.
    const double d = std::hypot(t.at.x - me.x, t.at.z - me.z);
    const std::string away = format("%d m away", static_cast<int>(std::lround(d)));
    text(p, Vec2(x, y), title, 14, t.color);
    text(p, Vec2(x + 20.0f, y + 17.0f), away, 12, IVORY.with_alpha(0.8f));
    drawn.side_lines.push_back(title);
    drawn.side_lines.push_back(away);
    y += 44.0f;
  }
}

void FullMap::_draw(ui::Painter& p) {
  // The record is emptied first because the drawing helpers append to it; otherwise markers of
  // earlier frames would pile up.
  drawn = Drawn{};
  const Vec2 s = size();
  layout(s);
  p.draw_rect(Rect2(Vec2(0.0f), s), INK);
  text(p, Vec2(kPad, 36.0f), "DIDEREZO  /  FIELD ATLAS", 24, GOLD);
  drawn.region = region_name();
  text(p, Vec2(kPad, 62.0f), drawn.region + "   /   " + "NORTH UP", 14);

  const Rect2 sq = square();
  drawn.square = sq;
  p.draw_rect(map_rect.grow(1.0f), GOLD, false, 2.0f);
  if (map_texture) p.draw_texture_rect(*map_texture, sq);
  const Color grid(1, 1, 1, 0.1f);
  for (int i = 1; i < 8; ++i) {
    const float t = sq.size.x * static_cast<float>(i) / 8.0f;
    p.draw_line(sq.position + Vec2(t, 0.0f), sq.position + Vec2(t, sq.size.y), grid);
    p.draw_line(sq.position + Vec2(0.0f, t), sq.position + Vec2(sq.size.x, t), grid);
  }

  // The lookout trail over a dark casing, then the walking routes.
  for (std::size_t i = 1; i < lookout_trail::TRAIL.size(); ++i) {
    const Vec2 a = point(lookout_trail::TRAIL[i - 1]), b = point(lookout_trail::TRAIL[i]);
    // A segment is drawn only with both ends in the square. Nothing is cut at the border, so this
    // test is what keeps lines from running over the frame or the side bar.
    if (!sq.has_point(a) || !sq.has_point(b)) continue;
    p.draw_line(a, b, Color(0.05f, 0.04f, 0.02f, 0.85f), 5.0f);
    p.draw_dashed_line(a, b, GOLD, 2.5f, 6.0f);
  }
  for (const WalkingRoute& route : walking_routes)
    for (std::size_t i = 1; i < route.size(); ++i) {
      const Vec2 a = point(Vec3(static_cast<float>(route[i - 1].x), 0.0f, static_cast<float>(route[i - 1].y)));
      const Vec2 b = point(Vec3(static_cast<float>(route[i].x), 0.0f, static_cast<float>(route[i].y)));
      if (sq.has_point(a) && sq.has_point(b)) p.draw_line(a, b, kSand.with_alpha(0.8f), 1.5f);
    }

  draw_landmarks(p, sq);

  const Vec3 me = player_position();
  auto near_me = [&](const Vec3& at) { return glm::distance(at, me) <= NEARBY; };
  if (game && game->presentation)
    if (auto* nav = dynamic_cast<NavigationHud*>(game->presentation->navigation)) {
      // The radius swings between 5.5 and 10.5 px about once in 0.94 s, which makes enemies pulse.
      const float r = 8.0f + 2.5f * static_cast<float>(std::sin(clock_ms_ / 150.0));
      for (const Vec3& e : nav->live_enemies()) {
        const Vec2 at = point(e);
        if (!near_me(e) || !sq.has_point(at)) continue;
        p.draw_circle(at, r + 5.0f, Color(0.35f, 0.02f, 0.02f, 0.55f));
        p.draw_circle(at, r, kEnemy);
        drawn.enemies.push_back(at);
      }
    }
  auto gem = [&](const Vec3& at3) {
    const Vec2 at = point(at3);
    if (!near_me(at3) || !sq.has_point(at)) return;
    p.draw_circle(at, 6.0f, kGem);
    p.draw_circle(at, 2.5f, INK);
    drawn.gems.push_back(at);
  };
  if (game)
    for (const OreDeposit& d : game->deposits) {
      // Worked-out deposits and nodes that are gone, outside the tree or about to be deleted are
      // skipped before the position is read.
      if (d.remaining <= 0 || !d.node || !d.node->is_inside_tree() || d.node->is_queued_for_deletion()) continue;
      gem(d.node->global_position());
    }
  // The streamed ores, by their nodes' ids: a chunk may have unloaded.
  if (game && game->world_stream)
    for (const auto& [cell, chunk] : game->world_stream->chunks)
      for (const ChunkOre& ore : chunk.ores)
        if (const engine::Node3D* n = ore.node_ptr(); n && game->world_stream->changes.ore_units(ore.id) > 0)
          gem(n->global_position());

  const Vec2 pp = point(me);
  if (sq.shrink(10.0f, 10.0f, 10.0f, 10.0f).has_point(pp)) {
    const float yaw = game && game->player ? game->player->yaw : 0.0f;
    // Yaw 0 gives (0, -1), up the screen and so north; a quarter turn gives (-1, 0), west. The
    // side vector is the same direction turned by 90 degrees and places the two rear corners of
    // the arrow.
    const Vec2 fwd(-std::sin(yaw), -std::cos(yaw));
    const Vec2 side(-fwd.y, fwd.x);
    p.draw_circle(pp, 11.0f, INK.with_alpha(0.9f));
    p.draw_polygon({pp + fwd * 9.0f, pp - fwd * 6.0f + side * 6.5f, pp - fwd * 6.0f - side * 6.5f}, IVORY);
    drawn.player = pp;
  }

  text(p, map_rect.position + Vec2(10.0f, 22.0f), "N  ^", 15, IVORY);
  if (side_bar) draw_side_bar(p);
  const std::string hint = "Drag to explore  /  Scroll to zoom";
  const float hint_w = ui::Painter::measure(*FantasyUi::serif(), hint, 13).x;
  text(p, Vec2(std::round(map_rect.end().x - hint_w), map_rect.end().y + 36.0f), hint, 13, IVORY.with_alpha(0.75f));

  // The scale bar: a fifth of the square, captioned with the metres it spans.
  const float bar = sq.size.x * 0.2f;
  const Vec2 b0(sq.end().x - 14.0f - bar, sq.end().y - 16.0f);
  p.draw_line(b0, b0 + Vec2(bar, 0.0f), INK, 5.0f);
  p.draw_line(b0, b0 + Vec2(bar, 0.0f), IVORY, 2.0f);
  // The square spans 2 * radius metres, so a fifth of it is radius * 0.4: 72 m at the starting
  // radius of 180 m.
  drawn.scale = format("%d m", static_cast<int>(std::lround(radius * 0.4)));
  text(p, b0 + Vec2(0.0f, -8.0f), drawn.scale, 13);
}

// Input -----------------------------------------------------------------------------------------

void FullMap::_input(InputEvent& e) {
  // Key repeats are ignored, so holding M does not flip the map open and shut, and a held zoom key
  // gives one step.
  if (e.type != InputEvent::Type::Key || !e.pressed || e.echo) return;
  const int k = e.physical_key;
  if (k == key::M) {
    // Taken only when it opened or closed the map: with a panel open it still
    // reaches that panel's text field.
    if (is_visible()) {
      close_map();
      e.handled = true;
    } else {
      open();
      if (is_visible()) e.handled = true;
    }
    return;
  }
  if (!is_visible()) return;
  if (k == key::ESCAPE) {
    close_map();
  } else if (k == key::EQUALS || k == key::KP_PLUS) {
    zoom_by(KEY_ZOOM);
  } else if (k == key::MINUS || k == key::KP_MINUS) {
    zoom_by(1.0 / KEY_ZOOM);
  } else {
    // Other keys leave without being marked as handled, so they remain available to the rest of
    // the game while the map is shown.
    return;
  }
  e.handled = true;
}

void FullMap::_gui_input(InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Magnify:
      // Spreading two fingers gives a factor above 1, and its inverse shrinks the radius: 2 halves
      // it. The floor of 0.1 prevents a division by zero and limits one event to ten times further
      // out.
      zoom_by(1.0 / std::max(static_cast<double>(e.factor), 0.1));
      accept_event();
      return;
    case InputEvent::Type::MouseButton:
      accept_event();
      if (e.button == engine::mouse_button::WHEEL_UP && e.pressed) {
        zoom_by(KEY_ZOOM);
      } else if (e.button == engine::mouse_button::WHEEL_DOWN && e.pressed) {
        zoom_by(1.0 / KEY_ZOOM);
      } else if (e.button == engine::mouse_button::LEFT && !e.emulated) {
        // A drag starts only inside the map area, but a release anywhere ends it, since e.pressed
        // is then false.
        dragging = e.pressed && map_rect.has_point(e.position);
      }
      return;
    case InputEvent::Type::MouseMotion:
      // A finger's mouse copy moves nothing: the finger already did.
      if (dragging && !e.emulated && !touch_pan_) pan(e.relative);
      return;
    case InputEvent::Type::Touch:
      touch_pan_ = e.pressed;
      // A finger takes over from a mouse drag in progress, so the same movement is not applied
      // twice.
      if (e.pressed) dragging = false;
      accept_event();
      return;
    case InputEvent::Type::Drag:
      if (map_rect.has_point(e.position)) pan(e.relative);
      accept_event();
      return;
    default:
      return;
  }
}

}  // namespace game

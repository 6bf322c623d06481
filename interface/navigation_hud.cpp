/*
 * Draws the navigation layer over the running game: a minimap with pins, a points chip, a level
 * panel and captions above nearby resources. step hides it all while the controls are locked and,
 * on a countdown, rebuilds the map picture and the sorted resource list; _draw uses those cached
 * results but asks for mines, enemies and positions anew. The resource list holds object ids, not
 * pointers, so nodes are tested again before use. Clicks come in through two invisible buttons
 * that share their rectangles with the drawn map frame and chip. The drawing also notes its
 * placements in drawn.
 */
#include "interface/navigation_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world_stream.h"
#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "interface/fantasy_ui.h"
#include "island/island_survival.h"
#include "interface/full_map.h"
#include "interface/hud_icon_button.h"
#include "interface/mobile_controls.h"
#include "island/adventure_growth.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"

namespace game {

using engine::text::format;

using engine::Color;
using engine::ui::Rect2;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

namespace {

const Color kWater = Color::rgb8(0x2a, 0x62, 0x9c);
const Color kRock = Color::rgb8(0x86, 0x88, 0x86);
const Color kGrass = Color::rgb8(0x25, 0x4f, 0x2a);
const Color kDark = Color::rgb8(0x10, 0x14, 0x12);
const Color kMint = Color::rgb8(0x8c, 0xf2, 0xc4);
const Color kPale = Color::rgb8(0xf4, 0xf1, 0xe4);
const Color kCoin = Color::rgb8(0xf0, 0xc2, 0x4a);
const Color kMinePin = Color::rgb8(0xff, 0xd4, 0x4d);
const Color kEnemyPin = Color::rgb8(0xf0, 0x3c, 0x3c);
const Color kFrameBg(0.05f, 0.07f, 0.06f, 0.9f);
const Color kFrameBorder = Color::rgb8(0x94, 0x79, 0x50);
constexpr int kTextSize = 13;
constexpr int kLabelSize = 14;

}  // namespace

NavigationHud::NavigationHud(std::string name) : Control(std::move(name)) {
  mouse_filter = ui::MouseFilter::Ignore;
}

// The picture starts 10 px inside the frame, so the height of 2 * MAP_RADIUS + 50 leaves 40 px
// under it, enough for the text baselines at 17 and 34 px in draw_minimap. The map button uses
// this same rectangle.
Rect2 NavigationHud::map_frame() {
  // The picture plus a margin, and room for the two lines under it.
  return Rect2(Vec2(MAP_CENTER_X - MAP_RADIUS - 10.0f, MAP_CENTER_Y - MAP_RADIUS - 10.0f),
               Vec2(2.0f * MAP_RADIUS + 20.0f, 2.0f * MAP_RADIUS + 50.0f));
}

void NavigationHud::setup(Survival& g) {
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // Builds a button that takes clicks but shows nothing, as its look is painted by _draw. All five
  // style boxes are emptied, since one left over would appear in its state; without focus the
  // keyboard cannot land on it.
  auto invisible = [this](const char* name, const char* tip) {
    auto* b = add<ui::Button>(name);
    b->flat = true;
    for (auto* box : {&b->style_normal, &b->style_hover, &b->style_pressed, &b->style_disabled, &b->style_focus})
      *box = std::make_shared<ui::StyleBoxEmpty>();
    b->tooltip_text = tip;
    b->focus_mode = ui::FocusMode::None;
    return b;
  };
  open_map_button = invisible("OpenFullMap", "Open map (M)");
  open_map_button->set_rect(map_frame());
  open_map_button->pressed.connect(id(), [this] { open_full_map(); });
  shop_button = invisible("PointsShop", "Shop (P)");
  shop_button->set_rect(chip_rect(screen_size()));
  shop_button->pressed.connect(id(), [this] { open_shop(); });
  refresh_resources();
  refresh_map();
  // The first refresh has just been done, so the countdown starts full instead of repeating it on
  // the first step.
  refresh_time = REFRESH_SECONDS;
  set_process(true);
}

void NavigationHud::open_full_map() {
  if (game && game->full_map) game->full_map->open();
}

void NavigationHud::open_shop() {
  // A building placement in progress ends first.
  if (game && game->island) game->island->cancel_placement();
  if (game && game->progression) game->progression->toggle();
}

Vec3 NavigationHud::player_position() const {
  return game && game->player ? game->player->global_position() : Vec3(0.0f);
}

bool NavigationHud::mobile() const { return game && game->player && game->player->mobile_mode; }

Vec2 NavigationHud::screen_size() const {
  return engine::ui::Gui::canvas_size_of(*this);
}

void NavigationHud::step(double delta) {
  pin_time += delta;
  const bool locked = !game || !game->player || game->player->controls_locked;
  set_visible(!locked);
  if (locked) return;
  refresh_time -= delta;
  if (refresh_time <= 0.0) {
    // Set, not added to: after a long frame one refresh is done, not several to catch up.
    refresh_time = REFRESH_SECONDS;
    refresh_resources();
    refresh_map();
  }
  // The chip's width follows its text and its place follows the screen, so the click area is moved
  // on every shown frame to stay on the drawn chip.
  shop_button->set_rect(chip_rect(screen_size()));
}

// The picture ---------------------------------------------------------------------------------------

void NavigationHud::refresh_map() {
  engine::Image img(MAP_PIXELS, MAP_PIXELS, kGrass);
  const EnvironmentArt* terrain = game ? game->terrain() : nullptr;
  const Vec3 at = player_position();
  // A double, so that x / last is a real division. Column 0 then samples at.x - MAP_RANGE and the
  // last column at.x + MAP_RANGE, both edges included.
  const double last = MAP_PIXELS - 1;
  for (int y = 0; y < MAP_PIXELS; ++y) {
    for (int x = 0; x < MAP_PIXELS; ++x) {
      const double wx = at.x + (x / last * 2.0 - 1.0) * MAP_RANGE;
      const double wz = at.z + (y / last * 2.0 - 1.0) * MAP_RANGE;
      const double h = terrain ? terrain->height_at(wx, wz) : 0.0;
      Color c;
      // Grass pales with height: 9 gives 9 / 45 = 0.2 towards white, and 18 gives 0.4, the cap,
      // exactly where rock takes over. Heights from -0.75 to 0 clamp to plain grass.
      if (h < -0.75) c = kWater;
      else if (h > 18.0) c = kRock;
      else c = kGrass.lerp(Color(1, 1, 1, 1), static_cast<float>(std::clamp(h / 45.0, 0.0, 0.4)));
      img.set_pixel(x, y, c);
    }
  }
  if (!map_texture) {
    map_texture = engine::Texture::from_image(std::move(img));
    map_texture->repeat = false;
    map_texture->mipmaps = false;
  } else {
    map_texture->set_image(std::make_shared<engine::Image>(std::move(img)));
  }
}

// Turns a world position into a canvas position, with world z running down the map. A point
// farther out than MAP_RIM is pulled in along its own direction: at twice that length the offset
// is halved, which leaves the pin on the rim, still showing the way.
Vec2 NavigationHud::map_point(const Vec3& world) const {
  const Vec3 at = player_position();
  Vec2 offset = Vec2(world.x - at.x, world.z - at.z) * (MAP_RADIUS / MAP_RANGE);
  const float len = glm::length(offset);
  if (len > MAP_RIM) offset *= MAP_RIM / len;
  return map_center() + offset;
}

// The cave -----------------------------------------------------------------------------------------

bool NavigationHud::player_is_in_cave() const {
  if (!game || !game->player) return false;
  const Vec3 p = player_position();
  // The cave runs along z from -18 to -180; its width and floor are asked for only within that
  // stretch. The player gets 0.35 of slack sideways and 2.6 in height from the floor, where a
  // deposit gets 0.45 and 1.8.
  if (p.z < -180.0f || p.z > -18.0f) return false;
  return std::abs(p.x) <= EnvironmentArt::cave_half_width(p.z) + 0.35 &&
         std::abs(p.y - EnvironmentArt::cave_floor(p.z)) <= 2.6;
}

bool NavigationHud::is_cave_deposit(const Vec3& at) {
  if (at.z < -180.0f || at.z > -18.0f) return false;
  return std::abs(at.x) <= EnvironmentArt::cave_half_width(at.z) + 0.45 &&
         std::abs(at.y - EnvironmentArt::cave_floor(at.z)) <= 1.8;
}

// Resources, gems and enemies -------------------------------------------------------------------------

bool NavigationHud::shown_live(engine::ObjectId node_id) const {
  // An id whose object is gone, or is not a 3D node, gives null here. A node waiting for deletion
  // still exists until it is freed, so it is ruled out by its own test.
  auto* n = dynamic_cast<engine::Node3D*>(engine::object_db::get(node_id));
  return n && n->is_inside_tree() && !n->is_queued_for_deletion() && n->is_visible_in_tree();
}

void NavigationHud::refresh_resources() {
  resources.clear();
  if (!game) return;
  const bool in_cave = player_is_in_cave();
  // One filter for all three sources. Cave deposits are left out while the player is outside,
  // because captions are drawn on the flat canvas and would show straight through the rock.
  auto take = [&](const std::string& kind, engine::Node3D* node) {
    if (!node || !shown_live(node->id())) return;
    if (is_cave_deposit(node->global_position()) && !in_cave) return;
    resources.push_back({kind, node->id()});
  };
  for (const GatherSpot& g : game->gathers) take(g.kind, g.node);
  for (const OreDeposit& d : game->deposits) take(d.kind, d.node);
  if (game->world_stream)
    for (const auto& [cell, chunk] : game->world_stream->chunks)
      for (const game::ChunkOre& ore : chunk.ores) take(ore.kind, ore.node_ptr());
  const Vec3 at = player_position();
  auto dist2 = [&](const Resource& r) {
    // No null test is needed: take admitted this node as live earlier in the same call.
    auto* n = static_cast<engine::Node3D*>(engine::object_db::get(r.node));
    const Vec3 d = n->global_position() - at;
    return glm::dot(d, d);
  };
  // Nearest first, because draw_labels gives out caption space in list order and the cut below
  // must drop the farthest. Equal distances keep their gathering order.
  std::stable_sort(resources.begin(), resources.end(),
                   [&](const Resource& a, const Resource& b) { return dist2(a) < dist2(b); });
  if (resources.size() > MAX_RESOURCES) resources.resize(MAX_RESOURCES);
}

// Read from the current state on every draw, so an exhausted deposit loses its pin without waiting
// for the next refresh_resources.
std::vector<Vec3> NavigationHud::nearby_mines() const {
  std::vector<Vec3> out;
  if (!game) return out;
  const Vec3 at = player_position();
  const bool in_cave = player_is_in_cave();
  for (const OreDeposit& d : game->deposits) {
    if (d.remaining <= 0 || !shown_live(d.node_id)) continue;
    const Vec3 p = engine::node_by_id<engine::Node3D>(d.node_id)->global_position();
    if (glm::distance(p, at) > LABEL_RANGE) continue;
    if (is_cave_deposit(p) && !in_cave) continue;
    out.push_back(p);
  }
  if (game->world_stream)
    for (const auto& [cell, chunk] : game->world_stream->chunks)
      for (const game::ChunkOre& ore : chunk.ores) {
        const engine::Node3D* n = ore.node_ptr();
        if (!n || game->world_stream->changes.ore_units(ore.id) <= 0) continue;
        const Vec3 p = n->global_position();
        if (glm::distance(p, at) > LABEL_RANGE || (is_cave_deposit(p) && !in_cave)) continue;
        out.push_back(p);
      }
  return out;
}

// Gathers positions from three sources, each with its own test: the animal by health and a shown
// body, island enemies by targetable, and chunk enemies by hp and a shown node. Range is left to
// the caller.
std::vector<Vec3> NavigationHud::live_enemies() const {
  std::vector<Vec3> out;
  if (!game) return out;
  const engine::ObjectId raptor = game->animal_state.body;
  if (game->animal_health > 0.0 && shown_live(raptor))
    out.push_back(engine::node_by_id<engine::Node3D>(raptor)->global_position());
  if (game->island)
    for (const game::EnemyState& r : game->island->enemies)
      if (game->island->targetable(r)) out.push_back(r.body_node()->global_position());
  if (game->world_stream)
    for (const auto& [cell, chunk] : game->world_stream->chunks)
      for (const game::EnemyState* r : game::WorldStream::chunk_enemies(chunk))
        if (r->hp > 0.0 && shown_live(r->node)) out.push_back(engine::node_by_id<engine::Node3D>(r->node)->global_position());
  return out;
}

// Looks -------------------------------------------------------------------------------------------

Color NavigationHud::resource_color(const std::string& kind) {
  if (kind == "gold") return Color::rgb8(0xff, 0xd4, 0x4d);
  if (kind == "diamond") return Color::rgb8(0x7c, 0xea, 0xff);
  if (kind == "ruby") return Color::rgb8(0xff, 0x58, 0x6b);
  if (kind == "sapphire") return Color::rgb8(0x60, 0x94, 0xff);
  if (kind == "jade") return Color::rgb8(0x49, 0xe2, 0x8a);
  return Color(1, 1, 1, 1);
}

// Draws a teardrop whose disc is centred on the given point, with the tip 1.7 * r below. To have
// the tip on a spot, the caller passes a point 1.7 * r higher, as draw_minimap does for its
// targets.
void NavigationHud::draw_pin(ui::Painter& p, Vec2 at, Color color, float r) {
  auto drop = [&](float radius, Color c) {
    const Vec2 tip = at + Vec2(0.0f, 1.7f * r + (radius - r) * 1.4f);
    // The tangent points of the tip's lines on the disc.
    const float d = tip.y - at.y;
    // From a tip at distance d the tangents touch the disc radius * s below its centre and cx to
    // either side. For r = 5, d is 8.5 and s about 0.59, so the points lie about 2.9 down and 4.0
    // out.
    const float s = radius / d;
    const float cx = std::sqrt(std::max(0.0f, 1.0f - s * s)) * radius;
    const Vec2 left(at.x - cx, at.y + radius * s), right(at.x + cx, at.y + radius * s);
    p.draw_circle(at, radius, c);
    p.draw_polygon({left, right, tip}, c);
  };
  // The dark, larger shape goes first and stays visible as an outline: for r = 5 its radius is 7
  // and its tip is at 11.3 instead of 8.5.
  drop(r + 2.0f, kDark);
  drop(r, color);
  p.draw_circle(at, 0.4f * r, kDark);
}

Rect2 NavigationHud::level_panel_rect(Vec2 screen) {
  // On a narrow screen the panel could meet the chip, which covers y 14 to 52 at the top right;
  // starting at 66 puts it below.
  const float top = screen.x < NARROW_SCREEN ? 66.0f : 14.0f;
  return Rect2(Vec2(map_frame().end().x + 16.0f, top), Vec2(300.0f, 50.0f));
}

std::optional<NavigationHud::LevelProgress> NavigationHud::level_progress() const {
  // Adventure growth keeps the level; without it there is no panel.
  const AdventureGrowth* a = game ? game->adventure : nullptr;
  if (!a) return std::nullopt;
  return LevelProgress{a->player_level(), a->level_progress(), a->level_notice, a->level_notice_time};
}

std::string NavigationHud::chip_text() const { return format("%d points", game ? game->progression_points() : 0); }

Rect2 NavigationHud::chip_rect(Vec2 screen) const {
  // The 50 px are 36 before the text, where the coin sits, and 14 after it. Size 15 must match the
  // one in draw_chip.
  const float w = ui::Painter::measure(*FantasyUi::serif(), chip_text(), 15).x + 50.0f;
  // Top right, just left of the settings launcher, leaving the middle of the view clear.
  const float launcher = HudIconButton::MARGIN + (mobile() ? HudIconButton::TOUCH_SIDE : HudIconButton::DESKTOP_SIDE);
  float right = screen.x - launcher - 14.0f;
  // In the touch layout the VIEW button stands there: the chip keeps left of it.
  if (mobile()) right = std::min(right, MobileControls::view_button(screen).position.x - HudIconButton::GAP);
  return Rect2(Vec2(std::round(right - w), 14.0f), Vec2(w, 38.0f));
}

// Drawing -------------------------------------------------------------------------------------------

void NavigationHud::draw_level_progress(ui::Painter& p, Vec2 screen, const LevelProgress& level) {
  auto& font = *FantasyUi::serif();
  const Rect2 r = level_panel_rect(screen);
  drawn.level_panel = r;
  p.draw_style_box(*FantasyUi::style(kFrameBg, kFrameBorder), r);
  p.draw_string_shadow(font, r.position + Vec2(14.0f, 21.0f),
                       format("Level %d   |   XP %d / 100", level.level, level.progress), kTextSize + 1,
                       FantasyUi::IVORY, Color(0, 0, 0, 1));
  const Rect2 track(r.position + Vec2(14.0f, 31.0f), Vec2(r.size.x - 28.0f, 8.0f));
  p.draw_rect(track, Color(0, 0, 0, 0.55f));
  // Progress is clamped so the bar cannot leave its track. At 40 the fill is 0.4 of 272 px, about
  // 109 px.
  const float fill = std::clamp(level.progress, 0, 100) / 100.0f;
  p.draw_rect(Rect2(track.position, Vec2(track.size.x * fill, track.size.y)), kCoin);
  if (level.notice_time > 0.0) {
    // Fully opaque until one second remains, then fading out with it: 0.25 left gives alpha 0.25.
    const float alpha = static_cast<float>(std::min(1.0, level.notice_time));
    const Vec2 tsize = ui::Painter::measure(font, level.notice, kTextSize + 2);
    const Rect2 box(Vec2(r.position.x, r.end().y + 8.0f), Vec2(std::max(r.size.x, tsize.x + 28.0f), 34.0f));
    p.draw_style_box(*FantasyUi::style(kFrameBg.with_alpha(kFrameBg.a * alpha), kCoin.with_alpha(alpha)), box);
    p.draw_string(font, box.position + Vec2(14.0f, 22.0f), level.notice, kTextSize + 2, kCoin.with_alpha(alpha));
  }
}

void NavigationHud::draw_chip(ui::Painter& p, Vec2 screen) {
  auto& font = *FantasyUi::serif();
  const Rect2 r = chip_rect(screen);
  drawn.chip = r;
  p.draw_style_box(*FantasyUi::style(kFrameBg, kFrameBorder), r);
  const Vec2 coin = r.position + Vec2(20.0f, r.size.y * 0.5f);
  p.draw_circle(coin, 8.0f, kCoin);
  p.draw_circle_outline(coin, 8.0f, Color::rgb8(0x9c, 0x74, 0x1c), 1.5f);
  p.draw_line(coin + Vec2(0.0f, -4.0f), coin + Vec2(0.0f, 4.0f), Color::rgb8(0x9c, 0x74, 0x1c), 2.0f);
  p.draw_string_shadow(font, r.position + Vec2(36.0f, r.size.y * 0.5f + 5.0f), chip_text(), 15, FantasyUi::IVORY,
                       Color(0, 0, 0, 1));
}

void NavigationHud::draw_minimap(ui::Painter& p) {
  auto& font = *FantasyUi::serif();
  const Vec2 c = map_center();
  const Rect2 frame = map_frame();
  p.draw_style_box(*FantasyUi::style(kFrameBg, kFrameBorder), frame);
  const Rect2 picture(c - Vec2(MAP_RADIUS), Vec2(2.0f * MAP_RADIUS));
  if (map_texture) p.draw_texture_rect(*map_texture, picture);
  const Color grid(1, 1, 1, 0.12f);
  for (int i = 1; i <= 3; ++i) {
    const float t = picture.size.x * static_cast<float>(i) / 4.0f;
    p.draw_line(picture.position + Vec2(t, 0.0f), picture.position + Vec2(t, picture.size.y), grid);
    p.draw_line(picture.position + Vec2(0.0f, t), picture.position + Vec2(picture.size.x, t), grid);
  }
  p.draw_rect(picture, Color(0, 0, 0, 0.6f), false, 1.0f);
  const float nw = ui::Painter::measure(font, "N", kTextSize + 1).x;
  p.draw_string_shadow(font, Vec2(c.x - nw * 0.5f, picture.position.y + 14.0f), "N", kTextSize + 1, kPale,
                       Color(0, 0, 0, 1));

  for (const Target& t : targets) {
    const Vec2 at = map_point(t.at) - Vec2(0.0f, 1.7f * 5.0f);
    drawn.landmark_pins.push_back(at);
    draw_pin(p, at, t.color, 5.0f);
  }
  if (game && game->minions) {
    const auto& units = game->minions->units;
    for (std::size_t i = 0; i < units.size(); ++i) {
      const engine::Node3D* body = units[i].body_node();
      // Numbers come from the position in the list, so if the second of three units falls the
      // others stay M1 and M3.
      if (!units[i].alive() || !body) continue;
      const Vec2 at = map_point(body->global_position());
      const std::string mark = format("M%d", int(i) + 1);
      p.draw_circle(at, 4.0f, kMint);
      p.draw_string_shadow(font, at + Vec2(6.0f, 4.0f), mark, kTextSize - 2, kMint, Color(0, 0, 0, 1));
      drawn.minion_marks.push_back({mark, ui::Rect2(at, Vec2(0.0f))});
    }
  }

  const float below = picture.end().y;
  p.draw_string_shadow(font, Vec2(picture.position.x, below + 17.0f), heading_text(), kTextSize, kPale,
                       Color(0, 0, 0, 1));
  p.draw_string_shadow(font, Vec2(picture.position.x, below + 34.0f), map_hint(mobile()), kTextSize - 1,
                       FantasyUi::GOLD, Color(0, 0, 0, 1));

  // Swings between 4.5 and 9.5 px, about once every 1.3 seconds. These pins are centred on their
  // map point, so they grow around it.
  drawn.mine_pin_radius = 7.0f + 2.5f * static_cast<float>(std::sin(5.0 * pin_time));
  for (const Vec3& m : nearby_mines()) {
    const Vec2 at = map_point(m);
    drawn.mine_pins.push_back(at);
    draw_pin(p, at, kMinePin, drawn.mine_pin_radius);
  }
}

void NavigationHud::draw_labels(ui::Painter& p, Vec2 screen) {
  if (!game || !game->player || !game->player->camera) return;
  const engine::Camera3D& cam = *game->player->camera;
  auto& font = *FantasyUi::serif();
  const Vec3 at = player_position();
  const Rect2 inner(Vec2(24.0f, 60.0f), screen - Vec2(48.0f, 120.0f));
  // Holds the areas already in use; the status panel counts as the first, so no caption covers it.
  std::vector<Rect2> taken;
  if (game->presentation && game->presentation->status_panel &&
      game->presentation->status_panel->is_visible_in_tree())
    taken.push_back(game->presentation->status_panel->global_rect());
  const float bob = 2.0f * static_cast<float>(std::sin(2.5 * pin_time));
  for (const Resource& r : resources) {
    if (!shown_live(r.node) || r.kind == "wood" || r.kind == "herb") continue;
    auto* node = static_cast<engine::Node3D*>(engine::object_db::get(r.node));
    const Vec3 pos = node->global_position();
    const double dist = glm::distance(pos, at);
    if (dist > LABEL_RANGE) continue;
    const Vec3 top = pos + Vec3(0.0f, 1.1f, 0.0f);
    // A point behind the camera could still project to somewhere on the screen, so it is dropped
    // before projecting.
    if (cam.is_position_behind(top)) continue;
    Vec2 sp = cam.unproject_position(top);
    const Vec2 view = cam.viewport_size();
    // The camera's view may differ in size from the canvas: x 960 in a 1920 wide view becomes 640
    // on a 1280 wide canvas. The test avoids dividing by an empty view.
    if (view.x > 0 && view.y > 0) sp = sp * (screen / view);
    if (!inner.has_point(sp)) continue;
    const Color color = resource_color(r.kind);
    std::string kind = r.kind;
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char ch) { return std::toupper(ch); });
    const std::string text = format("%s %dm", kind.c_str(), static_cast<int>(dist));
    const Vec2 pin = sp + Vec2(0.0f, -1.7f * 5.0f + bob);
    const Vec2 tsize = ui::Painter::measure(font, text, kLabelSize);
    // The box ends 22 px above the point, clear of the pin, whose outline reaches at most 17.5 px
    // up at the top of its bob.
    const Rect2 box(Vec2(std::round(sp.x - tsize.x * 0.5f - 9.0f), std::round(sp.y - 22.0f - 26.0f)),
                    Vec2(tsize.x + 18.0f, 26.0f));
    // First come, first served: a farther caption that would overlap is dropped, while its pin is
    // still drawn.
    const bool clear = std::none_of(taken.begin(), taken.end(), [&](const Rect2& o) { return o.intersects(box); });
    if (clear) {
      auto style = FantasyUi::style(Color(0.04f, 0.05f, 0.05f, 0.82f), color.lerp(Color(0, 0, 0, 1), 0.35f));
      style->set_content_margin_all(4.0f);
      p.draw_style_box(*style, box);
      p.draw_string_shadow(font, box.position + Vec2(9.0f, 18.0f), text, kLabelSize, color, Color(0, 0, 0, 1));
      taken.push_back(box);
      drawn.captions.push_back({text, box});
    }
    draw_pin(p, pin, color, 5.0f);
    drawn.label_pins.push_back(pin);
  }
}

void NavigationHud::draw_arrow(ui::Painter& p) {
  const Vec2 c = map_center();
  const float yaw = game && game->player ? game->player->yaw : 0.0f;
  // At yaw 0 this is (0, -1), straight up the map; a quarter turn gives (-1, 0), to the left. The
  // side vector is this one turned by a right angle.
  const Vec2 fwd(-std::sin(yaw), -std::cos(yaw));  // screen y grows southwards, like z
  const Vec2 side(-fwd.y, fwd.x);
  drawn.arrow = {c + fwd * 11.0f, c - fwd * 7.0f + side * 7.0f, c - fwd * 7.0f - side * 7.0f};
  p.draw_polygon({c + fwd * 13.0f, c - fwd * 8.5f + side * 8.5f, c - fwd * 8.5f - side * 8.5f}, kDark);
  p.draw_polygon(drawn.arrow, kPale);
}

void NavigationHud::_draw(ui::Painter& p) {
  // Emptied first, so that drawn describes this one pass and its lists do not pile up.
  drawn = Drawn{};
  if (!game) return;
  const Vec2 screen = size().x > 0 ? size() : screen_size();
  if (auto level = level_progress()) draw_level_progress(p, screen, *level);
  draw_chip(p, screen);
  draw_minimap(p);
  draw_labels(p, screen);
  const Vec3 at = player_position();
  // Swings between 7 and 15 px, faster and wider than the mine pins. These pins come after the
  // captions, so they lie over them.
  drawn.enemy_pin_radius = 11.0f + 4.0f * static_cast<float>(std::sin(6.0 * pin_time));
  for (const Vec3& e : live_enemies()) {
    if (glm::distance(e, at) > LABEL_RANGE) continue;
    const Vec2 mp = map_point(e);
    drawn.enemy_pins.push_back(mp);
    draw_pin(p, mp, kEnemyPin, drawn.enemy_pin_radius);
  }
  // The player's heading is drawn last, over every pin.
  draw_arrow(p);
}

}  // namespace game

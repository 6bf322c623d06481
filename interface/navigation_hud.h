#pragma once
// The navigation HUD: a full-screen control on its own overlay layer (order 13)
// that shows, while the player is free to move, the minimap in the top-left
// corner (terrain, landmarks, minions, nearby gem deposits and enemies, the
// player's heading), the level panel, the points chip and labels over nearby gem
// deposits in the 3D view.
//
// The terrain picture and the resource list are rebuilt every 0.5 s; pins, the
// arrow, the chip, the level panel and the labels follow every frame. The whole
// HUD hides while any panel locks the controls and then does no work.
//
// The full map reads `targets` and live_enemies() through the presentation's
// `navigation` handle.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/survival.h"
#include "engine/core/object_db.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

namespace game {

class NavigationHud : public engine::ui::Control {
  VM_NODE_CLASS(NavigationHud)
public:
  static constexpr int LAYER = 13;
  static constexpr float MAP_CENTER_X = 120.0f, MAP_CENTER_Y = 125.0f;
  static constexpr float MAP_RADIUS = 88.0f;   // the minimap's half size, pixels
  static constexpr float MAP_RANGE = 180.0f;   // the same in metres
  static constexpr float MAP_RIM = MAP_RADIUS - 5.0f;
  static constexpr int MAP_PIXELS = 48;
  static constexpr double REFRESH_SECONDS = 0.5;
  static constexpr std::size_t MAX_RESOURCES = 12;
  static constexpr double LABEL_RANGE = 20.0;   // labels, gem pins and enemy pins
  static constexpr float NARROW_SCREEN = 1100.0f;
  static engine::Vec2 map_center() { return {MAP_CENTER_X, MAP_CENTER_Y}; }
  // The minimap's frame: the picture and the two lines under it.
  static engine::ui::Rect2 map_frame();

  struct Target {
    std::string name;
    engine::Vec3 at;
    engine::Color color;
  };
  // One entry of the resource list: only the kind and the node are read.
  struct Resource {
    std::string kind;
    engine::ObjectId node = engine::kInvalidObjectId;
  };
  // What adventure growth shows in the level panel.
  struct LevelProgress {
    int level = 1;
    int progress = 0;  // whole XP modulo 100
    std::string notice;
    double notice_time = 0.0;
  };
  // What the last frame drew where, so the markers can be checked without a renderer.
  struct Drawn {
    struct Caption {
      std::string text;
      engine::ui::Rect2 box;
    };
    std::vector<engine::Vec2> landmark_pins;
    std::vector<Caption> minion_marks;         // each disc's centre as a point box and its "M%d"
    std::vector<engine::Vec2> mine_pins;       // centres, with their radius below
    float mine_pin_radius = 0.0f;
    std::vector<engine::Vec2> enemy_pins;
    float enemy_pin_radius = 0.0f;
    std::vector<engine::Vec2> label_pins;      // every label's pin, captioned or not
    std::vector<Caption> captions;             // only the boxes that were drawn
    std::vector<engine::Vec2> arrow;           // tip first
    engine::ui::Rect2 chip;
    std::optional<engine::ui::Rect2> level_panel;
  };

  explicit NavigationHud(std::string name = "NavigationHud");

  void setup(Survival& game);

  std::vector<Target> targets = {
      {"CAVE ENTRANCE", {0.0f, 5.0f, -18.0f}, engine::Color::rgb8(0x71, 0xd9, 0xed)},
      {"CAMP", {-4.0f, 2.0f, 8.0f}, engine::Color::rgb8(0xe4, 0xbc, 0x73)},
      {"WOLF DEN", {42.0f, 5.0f, -45.0f}, engine::Color::rgb8(0xe7, 0xa4, 0x7f)},
  };
  std::shared_ptr<engine::Texture> map_texture;
  double refresh_time = 0.0;
  double pin_time = 0.0;
  std::vector<Resource> resources;

  // Positions of every living, shown enemy; callers apply their own distance test.
  std::vector<engine::Vec3> live_enemies() const;

  void refresh_map();
  void refresh_resources();
  // The minimap point of a world position, at most MAP_RIM px from the centre.
  engine::Vec2 map_point(const engine::Vec3& world) const;
  std::vector<engine::Vec3> nearby_mines() const;
  bool player_is_in_cave() const;
  static bool is_cave_deposit(const engine::Vec3& at);
  static void draw_pin(engine::ui::Painter& p, engine::Vec2 at, engine::Color color, float radius);
  static engine::Color resource_color(const std::string& kind);
  static engine::ui::Rect2 level_panel_rect(engine::Vec2 screen);
  void draw_level_progress(engine::ui::Painter& p, engine::Vec2 screen, const LevelProgress& level);
  // The level panel's contents, or nothing without adventure growth.
  std::optional<LevelProgress> level_progress() const;

  // One frame's work (also the per-frame process).
  void step(double delta);
  void _draw(engine::ui::Painter& p) override;

  Survival* game = nullptr;
  engine::ui::Button* open_map_button = nullptr;  // "OpenFullMap"
  engine::ui::Button* shop_button = nullptr;      // "PointsShop"
  Drawn drawn;

  static std::string heading_text() { return "YOU  /  180m radius"; }
  static std::string map_hint(bool mobile) { return mobile ? "Tap to open map" : "Full map: M"; }

protected:
  NavigationHud(const NavigationHud&) = default;
  void _process(double delta) override { step(delta); }

private:
  engine::Vec3 player_position() const;
  bool mobile() const;
  engine::Vec2 screen_size() const;
  engine::ui::Rect2 chip_rect(engine::Vec2 screen) const;
  std::string chip_text() const;
  void open_full_map();
  void open_shop();
  void draw_chip(engine::ui::Painter& p, engine::Vec2 screen);
  // The player's arrow at the map's centre, over everything else.
  void draw_arrow(engine::ui::Painter& p);
  void draw_minimap(engine::ui::Painter& p);
  void draw_labels(engine::ui::Painter& p, engine::Vec2 screen);
  bool shown_live(engine::ObjectId id) const;
};

}  // namespace game

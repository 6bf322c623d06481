#pragma once
// The full map ("DIDEREZO  /  FIELD ATLAS"): a full-screen atlas on its own overlay
// layer (order 150) of the land around a chosen centre: shaded terrain with
// contour lines, the lookout trail, the walking routes, eight numbered landmarks
// with a side list of their distances, nearby gem deposits and enemies, and the
// player with its heading. Zoom 30 m to 2000 m half-width; the centre pans up to
// 2000 m from the island's centre. While shown it counts as an open panel.
//
// The 384 x 384 picture is the costly part (one or two terrain height queries per
// pixel). Opening, zooming, recentring and panning only ask for a rebuild; the
// picture is rebuilt once in the frame's process, and only when its centre or
// scale differs from the picture's, so a burst of pointer moves costs one rebuild.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/survival.h"
#include "core/world_routes.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

namespace game {

class FullMap : public engine::ui::Control, public MenuPanel {
  VM_NODE_CLASS(FullMap)
public:
  static constexpr int LAYER = 150;
  static constexpr int PICTURE_SIZE = 384;
  static constexpr double START_RADIUS = 180.0;
  static constexpr double MIN_RADIUS = 30.0, MAX_RADIUS = 2000.0;
  static constexpr double PAN_LIMIT = 2000.0;
  static constexpr double BUTTON_ZOOM = 0.65;
  static constexpr double KEY_ZOOM = 0.8;    // "=" / "+" and a wheel notch up
  static constexpr double NEARBY = 20.0;      // gems and enemies are shown this close
  static constexpr float SIDE_BAR_FROM = 900.0f;
  static constexpr float SIDE_BAR_WIDTH = 240.0f;
  static constexpr float MIN_AREA = 80.0f;
  static const engine::Color GOLD;   // "#d6b779"
  static const engine::Color IVORY;  // "#efe6cf"
  static const engine::Color INK;    // "#111f26"

  struct Landmark {
    std::string name;
    engine::Vec3 at;
    engine::Color color;
  };
  // What the last draw put where, so tests can check the markers without a renderer.
  struct Drawn {
    struct Label {
      int number;
      std::string text;
      engine::ui::Rect2 box;
    };
    engine::ui::Rect2 square;
    std::vector<std::pair<int, engine::Vec2>> discs;  // landmark number and centre
    std::vector<Label> labels;
    std::vector<engine::Vec2> enemies;
    std::vector<engine::Vec2> gems;
    std::optional<engine::Vec2> player;
    std::vector<std::string> side_lines;
    std::string region;
    std::string scale;
  };

  explicit FullMap(std::string name = "FullMap");

  void setup(Survival& game);
  // Shows the map centred on the player, unless the player's controls are locked.
  void open();
  void close_map();
  void zoom_by(double factor);
  void recenter();
  // A pointer movement in screen pixels: the land follows it.
  void pan(engine::Vec2 relative);

  // Layout, routes and landmarks now; the picture in the frame's process.
  void refresh_map();
  // Builds the picture when its view changed since the last one (once per frame).
  void rebuild_if_needed();
  // The colour of one picture pixel for the current view.
  engine::Color pixel_colour(int x, int y) const;
  // The map's screen point of a world position.
  engine::Vec2 point(const engine::Vec3& world) const;
  // The terrain square: the map area's shorter side, centred in it.
  engine::ui::Rect2 square() const;
  void layout(engine::Vec2 size);
  std::string region_name() const;

  bool panel_open() const override { return is_visible(); }
  void close_panel() override { close_map(); }

  void _draw(engine::ui::Painter& p) override;
  void _gui_input(engine::InputEvent& event) override;

  Survival* game = nullptr;
  double radius = START_RADIUS;
  engine::Vec3 origin{0.0f};
  engine::ui::Rect2 map_rect;
  bool side_bar = false;
  engine::Image map_image;
  std::shared_ptr<engine::Texture> map_texture;
  bool dragging = false;
  std::vector<WalkingRoute> walking_routes;
  std::vector<Landmark> targets;
  int rebuild_count = 0;  // pictures built since setup
  Drawn drawn;

  engine::ui::Button* close_button = nullptr;    // "CloseMap"
  engine::ui::Button* zoom_in_button = nullptr;  // "ZoomIn"
  engine::ui::Button* zoom_out_button = nullptr; // "ZoomOut"
  engine::ui::Button* recenter_button = nullptr; // "Recenter"

protected:
  FullMap(const FullMap&) = default;
  void _process(double delta) override;
  void _input(engine::InputEvent& event) override;

private:
  engine::Vec3 player_position() const;
  void rebuild_targets();
  void place_buttons();
  void draw_landmarks(engine::ui::Painter& p, const engine::ui::Rect2& sq);
  void draw_side_bar(engine::ui::Painter& p);
  // The centre and scale of the last picture built (none yet: nullopt).
  std::optional<std::pair<engine::Vec3, double>> built_view_;
  double clock_ms_ = 0.0;
  bool touch_pan_ = false;  // a finger owns the pan; mouse copies of it are ignored
};

}  // namespace game

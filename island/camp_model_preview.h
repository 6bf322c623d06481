#pragma once
// A design's camp at a given level, drawn once in an offscreen view with a world of its
// own: the stages' pieces from a builder island, the camp decorations of that level
// from a fresh adventure-growth builder, a grass slab under them and an orthographic
// camera looking down at them. It never touches the live camp.
//
// Its user adds it under a picture control, calls setup, then shows texture(). Nothing
// in the game does so yet.
#include <memory>

#include "engine/io/json.h"
#include "engine/render/sub_viewport.h"

namespace engine {
class Camera3D;
class Node3D;
}  // namespace engine

namespace game {

class Survival;
class IslandSurvival;

// What the design previews share.
namespace preview_kit {
// The view's look: a plain background, an ambient light and a sun turned by `pitch` and
// `yaw` degrees, under a new "Stage" node that is returned.
engine::Node3D* light(engine::SubViewport& view, engine::Color background, engine::Color ambient, float ambient_energy,
                      float pitch, float yaw, float sun_energy);
// A builder island (no set-up, out of the scene) drawing `design` at the origin.
std::unique_ptr<IslandSurvival> builder(Survival& g, const engine::Json& design, int level);
// Moves every piece node of the builder under a new node `name` of `to`.
engine::Node3D* take_pieces(IslandSurvival& from, engine::Node3D& to, const char* name);
// An orthographic camera of `size` looking at `target` from target + `offset`, made
// current.
engine::Camera3D* camera(engine::Node3D& stage, float size, const engine::Vec3& target, const engine::Vec3& offset);
}  // namespace preview_kit

class CampModelPreview : public engine::SubViewport {
  VM_NODE_CLASS(CampModelPreview)
public:
  static constexpr int WIDTH = 920, HEIGHT = 320;

  explicit CampModelPreview(std::string name = "CampModelPreview");
  // `level` is the camp level 0..3 (kept within it).
  void setup(Survival& g, const engine::Json& design, int level);

  // What the view holds: the pieces and decorations ("Camp") and the slab.
  engine::Node3D* stage = nullptr;
  engine::Node3D* pieces = nullptr;
  engine::Node3D* scenery = nullptr;
  engine::Node3D* ground = nullptr;
  engine::Camera3D* view = nullptr;
};

}  // namespace game

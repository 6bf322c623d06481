#pragma once
// The picture on a design card: the design's first shelter, drawn once in an offscreen
// view with a world of its own by a builder island. It is the card button's child and
// gives the card its icon.
//
// In the touch layout building waits: each frame at most one thumbnail in the whole
// game is built, only for a card shown on screen; once the frame has drawn it, the
// picture is copied into a still texture for the card and the view removes itself, so a
// long list keeps no view per card.
#include <cstdint>
#include <optional>

#include "engine/io/json.h"
#include "engine/render/sub_viewport.h"

namespace engine {
class Camera3D;
class Node3D;
}  // namespace engine

namespace game {

class Survival;

class HomeThumbnail : public engine::SubViewport {
  VM_NODE_CLASS(HomeThumbnail)
public:
  static constexpr int WIDTH = 240, HEIGHT = 130;
  static constexpr float VIEW_SIZE = 7.0f;
  static constexpr float CENTRE_LIFT = 1.4f;

  explicit HomeThumbnail(std::string name = "HomeThumbnail");
  void setup(Survival& g, const engine::Json& design);

  bool pending() const { return pending_.has_value(); }
  bool built() const { return stage != nullptr; }
  // The frame in which a thumbnail was last built: the one build slot all share.
  static std::uint64_t last_built_frame;

  engine::Node3D* stage = nullptr;
  engine::Node3D* pieces = nullptr;
  engine::Camera3D* view = nullptr;

protected:
  void _process(double delta) override;

private:
  void build(const engine::Json& design);
  bool card_on_screen() const;
  Survival* game_ = nullptr;
  std::optional<engine::Json> pending_;
  bool awaiting_copy_ = false;
};

}  // namespace game

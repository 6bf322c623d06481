#pragma once
// A stand-in for the island layer's answers to the controller: a camp level, a
// visited home, roofs and campfires by position, and the effects it was asked for.
#include <string>
#include <vector>

#include "core/survival.h"
#include "engine/scene/node.h"

namespace survival_test {

class FakeIsland : public engine::Node, public game::IslandQueries {
public:
  FakeIsland() : engine::Node("FakeIsland") {}
  void setup(game::Survival& g) { game = &g; }

  int camp_level() const override { return level; }
  bool home_visited() const override { return visited; }
  bool has_roof(const engine::Vec3& point) const override {
    for (const engine::Vec3& r : roofs)
      if (glm::distance(glm::vec2(r.x, r.z), glm::vec2(point.x, point.z)) < 2.0f && std::abs(r.y - point.y) < 3.0f)
        return true;
    return false;
  }
  bool near_building(std::string_view kind, const engine::Vec3& point, double distance) const override {
    if (kind != "campfire") return false;
    for (const engine::Vec3& c : campfires)
      if (glm::distance(c, point) < distance) return true;
    return false;
  }
  void effect(const engine::Vec3& point, const std::string& text, std::string_view kind) override {
    effects.push_back({point, text, std::string(kind)});
  }

  struct Effect {
    engine::Vec3 point;
    std::string text, kind;
  };
  game::Survival* game = nullptr;
  int level = 0;
  bool visited = false;
  std::vector<engine::Vec3> roofs, campfires;
  std::vector<Effect> effects;
};

}  // namespace survival_test

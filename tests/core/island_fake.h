/*
 * Answers the controller's questions from public fields that a test sets directly, and keeps what
 * the controller asks for in lists and counts that the test reads back. Queries change nothing,
 * and a kind or group with no entry counts as zero. Positions are compared with strict limits, so
 * a point exactly at a limit is outside. The defaults describe an island with no camp, roofs,
 * fires or materials.
 */
#pragma once
// A stand-in for the island layer's answers to the controller: a camp level, a
// visited home, roofs and campfires by position, and the effects it was asked for.
#include <map>
#include <string>
#include <utility>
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
  // Distance is taken on the ground plane and height separately, up or down alike: a roof 1 m to
  // the side and 2.5 m above covers the point, and so does one 2.5 m below it.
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

  void record_task(const std::string& kind, int quantity) override { tasks.push_back({kind, quantity}); }
  int material(std::string_view kind) const override {
    auto it = materials.find(std::string(kind));
    return it == materials.end() ? 0 : it->second;
  }
  // A new kind starts from zero; a negative amount takes away and may leave the count below zero.
  void add_material(std::string_view kind, int amount) override { materials[std::string(kind)] += amount; }
  engine::Vec3 unified_camp_site() const override { return site; }
  double camp_rotation() const override { return rotation; }
  double camp_angle(std::string_view group) const override {
    auto it = angles.find(std::string(group));
    return it == angles.end() ? 0.0 : it->second;
  }
  int camp_custom(std::string_view kind) const override {
    auto it = custom.find(std::string(kind));
    return it == custom.end() ? 0 : it->second;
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
  std::vector<std::pair<std::string, int>> tasks;
  std::map<std::string, int> materials;
  engine::Vec3 site{-4.0f, 0.0f, 8.0f};
  double rotation = 0.0;
  std::map<std::string, double> angles;
  std::map<std::string, int> custom;
};

}  // namespace survival_test

/*
 * Keeps how often trees were struck and makes the trees in the scene show it. strike picks a tree,
 * adds a hit to both its meta and the process-wide record, and plays a shake or a fall; the last
 * hit also pays out the wood. The record outlives the tree nodes, so register_tree sets a new tree
 * from it, and restore swaps in a saved record and runs the same step over the whole group. The
 * tree's position, through key, links the two.
 */
#include "core/tree_chopping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <memory>
#include <vector>

#include "core/player.h"
#include "core/survival.h"
#include "engine/anim/tween.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/scene/scene_tree.h"

namespace game::tree_chopping {

namespace {

constexpr const char* kTweenMeta = "chop_tween";
constexpr float kFallenTilt = 1.5f;
constexpr double kFallSeconds = 0.8;
constexpr float kShakeTilt = 0.035f;
constexpr double kShakeOut = 0.06, kShakeBack = 0.1;

// Stops the tree's own fall or shake (a copied tree carries its original's tween).
void stop_motion(engine::Node3D& tree) {
  if (auto running = tree.get_meta<std::shared_ptr<engine::Tween>>(kTweenMeta);
      running && running->bound_node() == tree.id())
    running->kill();
  // Dropped even when the tween is bound to another tree, whose motion then plays on undisturbed.
  tree.remove_meta(kTweenMeta);
}

void set_solid(engine::Node3D& tree, bool solid) {
  std::vector<engine::CollisionShape3D*> shapes;
  tree.find_all(shapes);
  for (engine::CollisionShape3D* s : shapes) s->set_disabled(!solid);
}

engine::Vec3 with_tilt(const engine::Node3D& tree, float z) {
  const engine::Vec3 r = tree.rotation();
  return {r.x, r.y, z};
}

void fall(engine::Node3D& tree) {
  stop_motion(tree);
  auto tween = engine::Tween::create(&tree);
  tween->tween_rotation(&tree, with_tilt(tree, kFallenTilt), kFallSeconds).set_trans(engine::Tween::Trans::Quad);
  // A load in between may have stood the tree up again: hide only a tree still felled.
  const engine::ObjectId id = tree.id();
  // Captures the id and not the tree, which may be freed during the 0.8 s of the fall.
  tween->tween_callback([id] {
    auto* t = dynamic_cast<engine::Node3D*>(engine::object_db::get(id));
    if (t && t->get_meta<bool>("felled", false)) t->hide();
  });
  tree.set_meta(kTweenMeta, tween);
}

void shake(engine::Node3D& tree) {
  stop_motion(tree);
  auto tween = engine::Tween::create(&tree);
  tween->tween_rotation(&tree, with_tilt(tree, kShakeTilt), kShakeOut);
  // Returns to 0 and not to the tilt at the start, so a strike during a shake still ends upright.
  tween->tween_rotation(&tree, with_tilt(tree, 0.0f), kShakeBack);
  tree.set_meta(kTweenMeta, tween);
}

int recorded_hits(const std::string& k) {
  const auto& record = saved_hits();
  auto it = record.find(k);
  return it == record.end() ? 0 : it->second;
}

}  // namespace

std::map<std::string, int>& saved_hits() {
  static std::map<std::string, int> record;
  return record;
}

void clear() { saved_hits().clear(); }

engine::Json export_record() {
  engine::Json out = engine::Json::object();
  for (const auto& [k, hits] : saved_hits()) out[k] = hits;
  return out;
}

// Call it once the tree stands at its final place: moving the tree gives a new key and leaves its
// hits behind. Trees that round to the same centimetres share one count.
std::string key(const engine::Node3D& tree) {
  // "%.2f,%.2f,%.2f": to_chars rounds exactly as printf does, at a fraction of the cost
  // (a load registers every tree of the streamed world).
  const engine::Vec3 p = tree.global_position();
  // The longest float takes 43 characters (sign, 39 digits, point, 2 decimals) and a comma makes
  // 44, so 48 a number is enough.
  char text[3 * 48];
  char* at = text;
  char* const end = text + sizeof text;
  for (int i = 0; i < 3; ++i) {
    if (i) *at++ = ',';
    at = std::to_chars(at, end, double(p[i]), std::chars_format::fixed, 2).ptr;
  }
  return std::string(text, at);
}

void register_tree(engine::Node3D& tree) {
  const int hits = recorded_hits(key(tree));
  const bool felled = hits >= FELL_HITS;
  const bool reserved = tree.get_meta<bool>("path_reserved", false);
  // Comes before the tilt is reset, or a running tween would go on writing the rotation.
  stop_motion(tree);
  if (!felled && tree.rotation().z != 0.0f) tree.set_rotation(with_tilt(tree, 0.0f));
  tree.set_meta("hits", hits);
  tree.set_meta("felled", felled);
  tree.set_visible(!felled && !reserved);
  set_solid(tree, !felled && !reserved);
}

void restore(const engine::Json& data, engine::SceneTree* tree) {
  std::map<std::string, int> record;
  if (data.is_object()) {
    for (auto it = data.begin(); it != data.end() && record.size() < MAX_RECORD; ++it) {
      if (it.key().empty() || it.key().size() > MAX_KEY_LENGTH || !it.value().is_number()) continue;
      // Saved counts may come back as reals: truncated, then clamped.
      record[it.key()] = engine::as_int(it.value(), 0, 0, FELL_HITS);
    }
  }
  // Replaced before the loop below, since register_tree reads it, and also when there is no scene
  // to update.
  saved_hits() = std::move(record);
  if (!tree) return;
  // Registering never adds to or removes from the group, so the list stays put.
  for (engine::Node* n : tree->get_nodes_in_group(GROUP))
    if (auto* t = dynamic_cast<engine::Node3D*>(n)) register_tree(*t);
}

bool strike(Survival& game, double reach) {
  Player* player = game.player;
  engine::SceneTree* scene = game.tree();
  if (!player || !scene || !std::isfinite(reach)) return false;
  // 1. The view on the ground plane.
  const double yaw = player->yaw;
  const double view_x = -std::sin(yaw), view_z = -std::cos(yaw);
  const engine::Vec3 from = player->global_position();
  // 2, 3. The nearest tree in front wins; at a tie the earlier one.
  engine::Node3D* best = nullptr;
  // Starting at reach lets one test serve for both range and nearest; a tree at exactly reach is
  // out.
  double best_distance = reach;
  for (engine::Node* n : scene->get_nodes_in_group(GROUP)) {
    auto* t = dynamic_cast<engine::Node3D*>(n);
    if (!t || !t->is_visible_in_tree() || t->get_meta<bool>("felled", false)) continue;
    const engine::Vec3 at = t->global_position();
    const double dx = double(at.x) - from.x, dz = double(at.z) - from.z;
    const double distance = std::hypot(dx, dz);
    if (distance <= 0.0 || distance >= best_distance) continue;
    // Cosine of the angle between view and tree. At yaw 0 the view is (0, -1): a tree at (1, -2)
    // gives 2 / 2.24 = 0.89 and is in view, one at (2, -1) gives 0.447 and just misses.
    if ((view_x * dx + view_z * dz) / distance <= VIEW_COSINE) continue;
    best = t;
    best_distance = distance;
  }
  // 4.
  if (!best) return false;
  // 5.
  const int hits = std::min(FELL_HITS, best->get_meta<int>("hits", 0) + 1);
  best->set_meta("hits", hits);
  saved_hits()[key(*best)] = hits;
  // 6. The mining sound and a stone-debris burst.
  if (IslandQueries* isle = game.island_layer()) isle->effect(best->global_position(), "", "mine");
  const bool felled = hits >= FELL_HITS;
  if (felled) {
    // 7.
    best->set_meta("felled", true);
    set_solid(*best, false);
    int& wood = game.inventory["wood"];
    // Added in 64 bits, so a count near the int limit is capped and does not overflow.
    wood = static_cast<int>(std::min<std::int64_t>(std::int64_t{wood} + WOOD_PER_TREE, save_document::MAX_COUNT));
    game.tell(FELLED_MESSAGE);
    fall(*best);
  } else {
    // 8.
    shake(*best);
  }
  // 9.
  game._refresh_ui();
  // Comes last, when the wood and the hit are both in place. Earlier hits wait in the record for
  // the next save.
  if (felled && game.auto_save) game.save_game(false);
  return true;
}

}  // namespace game::tree_chopping

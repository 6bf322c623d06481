// The save section "minions": one object per unit, in list order. A restore
// takes at most three entries and skips any without a sound place.
#include <algorithm>
#include <cmath>

#include "engine/physics/character_body_3d.h"
#include "island/minion_company.h"

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

constexpr std::size_t kMaxText = 128;

}  // namespace

// The blocked time, the remaining build work and the return_follow flag are not written, so a
// restored unit starts with their defaults.
Json MinionCompany::export_state() const {
  Json out = Json::array();
  for (const MinionUnit& u : units) {
    const engine::CharacterBody3D* body = u.body_node();
    // A walking unit does not update u.at, which holds its spawn point or build site, so the live
    // body is asked first and u.at serves only when there is no body.
    const Vec3 position = body ? body->global_position() : u.at;
    out.push_back({{"task", u.task},
                   {"target", u.target},
                   {"kind", u.kind},
                   {"angle", u.angle},
                   {"hp", u.hp},
                   {"cooldown", u.cooldown},
                   {"status", u.status},
                   {"rest", u.rest},
                   {"role", u.role},
                   {"upgrade", u.upgrade},
                   {"position", engine::vec3_to_json(position)},
                   {"at", engine::vec3_to_json(u.at)}});
  }
  return out;
}

void MinionCompany::restore(const Json& data) {
  // 1.
  remove_bodies();
  // This must come after remove_bodies(), which finds the bodies through ids held in these units.
  // The two indices below point into this list and would be stale once it is empty.
  units.clear();
  pending_builder = -1;
  selected = -1;
  close_menu();
  // 2.
  if (!data.is_array()) return;
  // 3. At most the first three entries, each with a sound place.
  const engine::JsonArrayView saved = engine::as_array(data, MAX_MINIONS);
  for (const Json& e : saved) {
    if (!e.is_object()) continue;
    const Json* position = engine::find_key(e, "position");
    if (!position || !position->is_array() || position->size() != 3) continue;
    double p[3];
    bool sound = true;
    for (std::size_t i = 0; i < 3; ++i) {
      // NaN as the fallback makes an entry that is not a number fail the finite test.
      p[i] = engine::as_real((*position)[i], std::nan(""));
      sound = sound && std::isfinite(p[i]);
    }
    // The sound flag is needed as well as the limits, because NaN compares false against each of
    // them and would pass.
    if (!sound || std::abs(p[0]) > MAX_SAVED_XZ || std::abs(p[2]) > MAX_SAVED_XZ || std::abs(p[1]) > MAX_SAVED_Y)
      continue;
    // 4.
    MinionUnit& u = spawn(Vec3(float(p[0]), float(p[1]), float(p[2])),
                          engine::read_string(e, "role", "Guard", kMaxText));
    // 5.
    u.upgrade = engine::read_int(e, "upgrade", 0, 0, 3);
    // The upgrade has to be set first, since max_hp() depends on it: a rank 2 Guard may keep 30
    // more than MINION_MAX_HP, a rank 0 Scout none.
    u.hp = std::clamp(engine::read_real(e, "hp", MINION_MAX_HP), 0.0, double(max_hp(u)));
    u.rest = std::clamp(engine::read_real(e, "rest", 0.0), 0.0, MAX_REST);
    // 6.
    const std::string task = engine::read_string(e, "task", "", kMaxText);
    const std::string status = engine::read_string(e, "status", "", kMaxText);
    if (!u.alive()) {
      // A downed unit keeps telling how to bring it back.
      u.hp = 0.0;
      u.task = "wait";
      u.status = "Downed - recover for " + std::to_string(REVIVE_COST) + " points";
    } else if (task == "follow" || status.starts_with("Route blocked")) {
      // A blocked unit was saved with the task "wait", so its status text is what brings it back
      // to following.
      u.task = "follow";
      u.status = "Following";
    } else {
      // Mining, attacking and building are not resumed. Their saved target, kind and angle are not
      // read back here.
      u.task = "wait";
      u.status = "Awaiting orders after load";
    }
  }
}

}  // namespace game

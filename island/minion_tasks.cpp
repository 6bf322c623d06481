// The company's fixed-rate tick: each unit defends, follows, mines, attacks or
// builds, moves with collision and plays its clip; and the follow spot, the
// mining stroke and the blow.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/enemy_vitals.h"
#include "core/environment_art.h"
#include "core/player.h"
#include "core/save_document.h"
#include "engine/anim/animation_player.h"
#include "engine/physics/character_body_3d.h"
#include "engine/render/label3d.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"

namespace game {

namespace {

using engine::Vec3;

constexpr double kWater = -0.2;
// The slope is the height change over a step of one unit, so 0.85 is an incline of about 40
// degrees.
constexpr double kMaxSlope = 0.85;
constexpr double kPlayerClearance = 1.6;
constexpr double kSpotSpacing = 1.6, kSpotBehind = 3.0;
// These moves run along the world axes and are not turned with the player. The anchor itself comes
// first, and a later spot must score strictly better to replace it.
constexpr std::array<std::pair<float, float>, 9> kSpotMoves = {
    {{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {3, 2}, {-3, 2}, {3, -2}, {-3, -2}}};
constexpr double kHatchlingVitals = 120.0, kOtherVitals = 230.0;
constexpr float kImpactLift = 0.6f;
constexpr double kTimeSlack = 1e-9;
// A body this far below the ground has fallen out of the world (no collision there).
constexpr double kFallenDepth = 2.0;

double flat_distance(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

}  // namespace

void MinionCompany::_physics_process(double delta) { tick(delta); }

void MinionCompany::tick(double delta) {
  // This is the one null test of game for the whole tick: step_unit(), mining_stroke() and blow()
  // use it unchecked. While focus is suspended, cooldowns and build work stand still too.
  if (!game || (game->player && game->player->focus_suspended)) return;
  // By index: a payout or a hurt may save, and nothing here adds or removes units.
  for (std::size_t i = 0; i < units.size(); ++i) step_unit(int(i), delta);
}

Vec3 MinionCompany::follow_spot(int index) const {
  if (!game || !game->player) return Vec3(0.0f);
  const Vec3 player = game->player->global_position();
  const double yaw = game->player->yaw;
  // Index 0 gets -1.6, index 1 gets 0 and index 2 gets 1.6. At yaw 0, unit 0 is therefore anchored
  // at the player's x - 1.6 and z + 3; at a quarter turn the same offset becomes x + 3 and z +
  // 1.6.
  const double ox = (index - 1) * kSpotSpacing, oz = kSpotBehind;
  // The offset turned by the player's yaw about the vertical axis.
  const Vec3 anchor = player + Vec3(float(ox * std::cos(yaw) + oz * std::sin(yaw)), 0.0f,
                                    float(-ox * std::sin(yaw) + oz * std::cos(yaw)));
  const EnvironmentArt* art = game->terrain();
  if (!art) return anchor;
  double best = std::numeric_limits<double>::infinity();
  Vec3 chosen = anchor;
  bool found = false;
  for (const auto& [dx, dz] : kSpotMoves) {
    const double x = anchor.x + dx, z = anchor.z + dz;
    const double ground = art->height_at(x, z);
    if (ground < kWater) continue;
    const double slope = std::max(std::abs(art->height_at(x + 1.0, z) - ground),
                                  std::abs(art->height_at(x, z + 1.0) - ground));
    if (slope > kMaxSlope) continue;
    const Vec3 point(float(x), float(ground + SPAWN_LIFT), float(z));
    // The moves can lead back toward the player. For index 1 at yaw 0, the move (0, -2) ends only
    // 1 away horizontally, so it is refused unless height makes up the difference.
    if (glm::distance(point, player) < kPlayerClearance) continue;
    // Lower is better. The distance includes height, as the anchor has the player's y and the
    // point has the ground's. A slope of 0.5 costs as much as standing 1 farther off.
    const double score = glm::distance(point, anchor) + 2.0 * slope;
    if (score < best) {
      best = score;
      chosen = point;
      found = true;
    }
  }
  // When each candidate is refused, the anchor is used even if wet or steep, but set on the ground
  // instead of at the player's height.
  if (!found) chosen.y = float(art->height_at(anchor.x, anchor.z) + SPAWN_LIFT);
  return chosen;
}

double MinionCompany::blow_damage(const MinionUnit& u, const EnemyState& enemy) const {
  const double bonus = u.role == "Scout" ? 4.0 : u.role == "Guard" ? 2.0 : 0.0;
  const int player_level = game ? game->player_level() : 1;
  const double gap = std::max(0, enemy.level - player_level);
  // A rank 2 Scout facing a creature two levels above the player deals 12 + 4 + 4 - 3 = 17. At
  // rank 3 with no gap the sum is 22 and is cut to 20. A creature below the player's level gives
  // no extra damage, since the gap stops at 0.
  return std::clamp(12.0 + bonus + 2.0 * u.upgrade - 1.5 * gap, 3.0, 20.0);
}

void MinionCompany::play(MinionUnit& u, const char* clip) {
  engine::AnimationPlayer* a = u.animator_node();
  if (!a || !a->has_animation(clip)) return;
  // Called on each tick, so a clip that is already running must be left alone or it would stay on
  // its first frames.
  if (a->assigned_animation() != clip || !a->is_playing()) a->play(clip, BLEND);
}

void MinionCompany::set_label(MinionUnit& u, int index) {
  // The label is looked up by id, so one that has been deleted gives null rather than a dangling
  // pointer.
  auto* label = dynamic_cast<engine::Label3D*>(engine::object_db::get(u.label));
  if (!label) return;
  char text[192];
  // The number shown is one above the list index. A status too long for the buffer is cut off, not
  // overrun.
  std::snprintf(text, sizeof text, "Minion %d | %s", index + 1, u.status.c_str());
  if (label->text != text) label->text = text;
}

void MinionCompany::go_follow(MinionUnit& u) {
  u.task = "follow";
  u.target = -1;
  u.return_follow = false;
  u.status = "Following";
}

void MinionCompany::finish_fight(MinionUnit& u) {
  // The flag tells a fight the unit began by itself while following from one that was ordered. The
  // first goes back to following; the second ends in waiting, with a message to the player.
  if (u.return_follow)
    go_follow(u);
  else
    stop(u, "Enemy defeated");
}

void MinionCompany::step_unit(int index, double delta) {
  MinionUnit& u = units[std::size_t(index)];
  // 1.
  if (u.alive() && u.status.starts_with("Route blocked")) {
    // Step 12 halts a blocked worker through stop(), which sets "wait". The next tick turns that
    // into following here, before the label is written, so the player hears of the blockage
    // through the message from stop().
    u.task = "follow";
    u.blocked = 0.0;
    u.status = "Following";
  }
  // 2.
  set_label(u, index);
  // 3.
  if (!u.alive()) {
    play(u, CLIP_IDLE);
    return;
  }
  engine::CharacterBody3D* body = u.body_node();
  if (!body) return;
  // This is the position at the start of the tick. A catch-up teleport in step 6 makes it
  // outdated, which is why later steps ask the body again.
  const Vec3 at = body->global_position();
  IslandSurvival* island = game->island;
  // 4. Defending: only creatures that are alive, shown and active count.
  if (u.task == "follow" && island) {
    int nearest = -1;
    double best = DEFEND_RANGE;
    for (std::size_t e = 0; e < island->enemies.size(); ++e) {
      const EnemyState& r = island->enemies[e];
      // The test has to come before the next line, which uses the creature's body without a null
      // check.
      if (!island->targetable(r)) continue;
      const double d = glm::distance(r.body_node()->global_position(), at);
      if (d < best) {
        best = d;
        nearest = int(e);
      }
    }
    if (nearest >= 0) {
      u.task = "attack";
      u.target = nearest;
      u.return_follow = true;
      u.status = "Defending";
      // With no cooldown left over, the first blow can land as soon as the creature is within
      // reach. The attack branch of step 6 already runs in this same tick.
      u.cooldown = 0.0;
    }
  }
  // 5.
  u.cooldown = std::max(0.0, u.cooldown - delta);
  // 6.
  Vec3 destination = at;
  double reach = REACH;
  const bool following = u.task == "follow";
  if (following) {
    if (game->player) {
      const Vec3 player = game->player->global_position();
      // Height is tested apart from flat distance, so a follower directly below the player on
      // another level is also brought up.
      if (flat_distance(player, at) > CATCH_UP_DISTANCE || std::abs(player.y - at.y) > VERTICAL_REACH) {
        body->teleport(follow_spot(index));
        u.blocked = 0.0;
      }
      destination = follow_spot(index);
    } else {
      // Without a player the unit's own position is the goal, so it stands still.
      destination = body->global_position();
    }
    reach = FOLLOW_REACH;
  } else if (u.task == "mine") {
    const auto& deposits = game->deposits;
    const bool valid = u.target >= 0 && u.target < int(deposits.size()) &&
                       deposits[std::size_t(u.target)].node && deposits[std::size_t(u.target)].remaining > 0;
    // A miner moves on by this path: once its deposit is used up, the next tick picks the nearest
    // one with something left, strictly within ORDER_RANGE, and stops the unit if there is none.
    if (!valid) {
      int nearest = -1;
      double best = ORDER_RANGE;
      for (std::size_t d = 0; d < deposits.size(); ++d) {
        if (deposits[d].remaining <= 0 || !deposits[d].node) continue;
        const double dist = glm::distance(deposits[d].node->global_position(), at);
        if (dist < best) {
          best = dist;
          nearest = int(d);
        }
      }
      if (nearest < 0) {
        stop(u, "No gems nearby");
        return;
      }
      u.target = nearest;
    }
    destination = deposits[std::size_t(u.target)].node->global_position();
  } else if (u.task == "attack") {
    EnemyState* r = island ? island->enemy_at(u.target) : nullptr;
    // Written as a negated comparison so that a NaN health also counts as defeated.
    if (!r || !(r->hp > 0.0)) {
      finish_fight(u);
      return;
    }
    // A creature hidden, without a body or taken out by its pack is out of reach.
    if (!island->targetable(*r)) {
      if (u.return_follow)
        go_follow(u);
      else
        stop(u, "Target lost");
      return;
    }
    destination = r->body_node()->global_position();
  } else if (u.task == "build") {
    destination = u.at;
  }
  const bool working = u.task == "mine" || u.task == "attack" || u.task == "build";
  // 7.
  const double before = flat_distance(destination, body->global_position());
  // Reach is measured flat, so a target on a ledge overhead would otherwise count as reached and
  // be worked on from below. Followers are left out because step 6 teleports them.
  if (working && before <= reach && std::abs(destination.y - body->global_position().y) > VERTICAL_REACH) {
    stop(u, "Target is above or below me - lead me closer");
    return;
  }
  // 8.
  Vec3 v = body->velocity();
  // Horizontal speed is set afresh each tick, so a unit within reach stops at once. The vertical
  // part is kept for falling and hopping.
  v.x = 0.0f;
  v.z = 0.0f;
  const bool far = before > reach;
  if (far) {
    double speed = WALK_SPEED;
    if (following && game->player) {
      const Vec3 pv = game->player->velocity;
      // Based on the player's flat speed plus a margin, so a follower gains on a running player
      // instead of trailing at a fixed distance.
      speed = std::max(FOLLOW_MIN_SPEED, std::hypot(double(pv.x), double(pv.z)) + FOLLOW_EXTRA_SPEED);
    }
    const Vec3 here = body->global_position();
    const double dx = destination.x - here.x, dz = destination.z - here.z;
    // Dividing by before turns the offset into a direction. It cannot be zero here, because before
    // is greater than a reach that is not negative.
    v.x = float(dx / before * speed);
    v.z = float(dz / before * speed);
    // A yaw of 0 faces -z: moving toward -z gives atan2(0, positive), which is 0.
    body->set_rotation_y(float(std::atan2(-dx, -dz)));
  }
  // 9.
  if (body->is_on_floor() && v.y <= 0.0f)
    v.y = -float(GROUND_PULL);
  else
    v.y = float(std::max(-MAX_FALL, double(v.y) - GRAVITY * delta));
  body->set_velocity(v);
  // 10.
  body->move_and_slide(delta);
  if (const EnvironmentArt* art = game->terrain()) {
    const Vec3 p = body->global_position();
    const double floor = art->height_at(p.x, p.z);
    if (p.y < floor - kFallenDepth) body->teleport(Vec3(p.x, float(floor + SPAWN_LIFT), p.z));
  }
  const double after = flat_distance(destination, body->global_position());
  if (body->is_on_wall() && body->is_on_floor() && after > reach) {
    Vec3 hop = body->velocity();
    // The move for this tick is done, so the hop acts on the next one. Step 9 pulls down only when
    // v.y is not positive, which keeps the hop even if the body still counts as on the floor.
    hop.y = float(HOP_SPEED);
    body->set_velocity(hop);
  }
  // 11.
  if (after > reach)
    play(u, CLIP_WALK);
  else if (u.task == "mine" || u.task == "build")
    play(u, CLIP_CHOP);
  else if (u.task == "attack")
    play(u, CLIP_SLICE);
  else
    play(u, CLIP_IDLE);
  // 12.
  if (far && before - after < PROGRESS_SPEED * delta) {
    // Both distances are to the same destination, fixed before the move, so a player running away
    // does not look like a lack of progress. One tick of good progress, or arriving, clears the
    // whole count.
    u.blocked += delta;
    if (following && u.blocked > FOLLOW_BLOCKED) {
      body->teleport(follow_spot(index));
      u.blocked = 0.0;
      u.status = "Following";
    } else if (!following && u.blocked > TASK_BLOCKED) {
      u.blocked = 0.0;
      stop(u, "Route blocked - lead me closer and reassign");
      return;
    }
  } else {
    u.blocked = 0.0;
  }
  // 13. Sums of tick times fall a hair short of whole intervals.
  if (after > reach || u.cooldown > kTimeSlack) return;
  if (u.task == "mine") {
    mining_stroke(u);
  } else if (u.task == "attack") {
    blow(u);
  } else if (u.task == "build") {
    // A builder starts with no cooldown, so this counts down the time spent within reach of the
    // site; the walk there is not counted.
    u.work = std::max(0.0, u.work - delta);
    if (u.work > kTimeSlack) return;
    // An empty string means success. On a problem the unit waits and does not try again by itself.
    const std::string problem = build_piece(u.kind, u.at, u.angle);
    if (problem.empty()) {
      u.task = "wait";
      u.status = "Build completed";
      ask_save();
    } else {
      stop(u, "Build paused: " + problem);
    }
  }
}

void MinionCompany::mining_stroke(MinionUnit& u) {
  if (u.target < 0 || u.target >= int(game->deposits.size())) return;
  OreDeposit& d = game->deposits[std::size_t(u.target)];
  if (!d.node || d.remaining <= 0) return;
  d.remaining -= 1;
  int& held = game->inventory[d.kind];
  // The sum is made in 64 bits so that a count already at the int limit cannot overflow before it
  // is capped. At the cap the stroke still uses up ore and earns progress.
  held = int(std::min<std::int64_t>(std::int64_t{held} + 1, save_document::MAX_COUNT));
  if (game->progression) game->progression->earn(d.kind, 1);
  if (d.kind == "gold" || d.kind == "diamond" || d.kind == "ruby") game->quest_mined[d.kind] = true;
  game->mining_impact(d.node->global_position() + Vec3(0.0f, kImpactLift, 0.0f));
  u.cooldown = mining_interval(u);
  if (d.remaining <= 0) {
    d.remaining = 0;
    d.timer = 0.0;
    // The node is hidden, not freed, so having a node does not mean there is ore: step 6 has to
    // test remaining too.
    d.node->hide();
  }
  ask_save();
}

void MinionCompany::blow(MinionUnit& u) {
  IslandSurvival* island = game->island;
  EnemyState* r = island ? island->enemy_at(u.target) : nullptr;
  // Health must be above zero before the blow, so the test after it sees a kill only once and the
  // reward is not given twice for one death.
  if (!r || !(r->hp > 0.0)) return;
  enemy_vitals::prepare(*r, r->name == "Thornback Hatchling" ? kHatchlingVitals : kOtherVitals);
  enemy_vitals::player_hit(*r, blow_damage(u, *r), game->player_level());
  u.cooldown = BLOW_COOLDOWN;
  if (!(r->hp > 0.0)) {
    island->reward_enemy(*r, false);
    finish_fight(u);
  }
  ask_save();
}

}  // namespace game

#pragma once
// Hunter packs: from player level 10 four wilderness sites may each raise a pack of
// Dread Wolves (an alpha and two or three hunters). At most two packs hunt at once,
// a pack shows only while the player is in its part of the map and its chunk is
// loaded, and a pack wiped out never returns. Save section "hunter_packs".
//
// A plain node (row 20, `hunter_packs`). The wolves are ordinary records appended
// to the island layer's `enemies`, their bodies children of the island's node: the
// island steps and rewards them. A pack holds its members by body id and finds the
// records again each time (the list may move when it grows).
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "core/survival.h"
#include "engine/io/json.h"
#include "engine/scene/node.h"

namespace game {

class HunterPacks : public engine::Node, public SaveSection {
  VM_NODE_CLASS(HunterPacks)
public:
  static constexpr int SITE_COUNT = 4;
  static const std::array<engine::Vec3, SITE_COUNT> SITES;
  static constexpr int MIN_LEVEL = 10, BIG_PACK_LEVEL = 20;
  static constexpr int MAX_ACTIVE = 2;
  static constexpr double REFRESH_SECONDS = 2.0;
  static constexpr double ENABLE_RANGE = 160.0;
  static constexpr double SPAWN_NEAR = 55.0, SPAWN_FAR = 125.0;
  static constexpr double CAMP_RANGE = 50.0;
  static constexpr double GRID = 5.0;
  static constexpr const char* LEADER_NAME = "Dread Wolf Alpha";
  static constexpr const char* HUNTER_NAME = "Dread Wolf Hunter";
  static constexpr const char* BODY_NAME = "DreadWolf";
  static constexpr const char* NEARBY =
      "Dread Wolf pack nearby. Watch for their attack warnings; retreat to camp if overwhelmed.";

  // One pack: its members' bodies, leader first, and whether it hunts now.
  struct Pack {
    std::vector<engine::ObjectId> members;
    bool enabled = true;
  };

  HunterPacks();
  void setup(Survival& game);

  static int pack_size(int level) { return level >= BIG_PACK_LEVEL ? 4 : 3; }
  int active_count() const;
  void refresh_packs();
  void spawn_pack(int id, int level);

  // The member records of a site's pack, leader first (empty when none).
  std::vector<EnemyState*> members(int id) const;
  bool site_chunk_loaded(int id) const;
  bool near_camp(int id) const;

  std::string_view save_key() const override { return "hunter_packs"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  Survival* game = nullptr;
  std::map<int, Pack> packs;
  // Spawn order of the sites in `packs` (the refresh walks them so).
  std::vector<int> order;
  // Saved snapshots by site key ("0".."3"), kept for packs not spawned this run.
  std::map<std::string, engine::Json> stored;
  double clock = 0.0;

protected:
  void _physics_process(double delta) override;

private:
  void set_enabled(int id, bool enabled);
  void drop_unloaded();
  EnemyState* record_of(engine::ObjectId body) const;
  double distance_to_site(int id) const;
};

}  // namespace game

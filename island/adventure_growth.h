#pragma once
// Adventure growth: the player's level and its level-up notice, the free minion at
// level 5, the camp decorations that follow the camp level (paths, lanterns,
// walls with their gates, garden, farmer, workshop bench), the protected area
// inside the walls, the farmer's and the farms' food, the workshop story step, the
// gear sold in the shop (trail boots, guardian charm, glider, bow), the seasonal
// goals and the lookout trail with its five activities. Save section "adventure".
//
// A 3D node child of the controller (row 12). It may also be used bare, given only
// `game`, to build camp decorations for a preview: rebuild_camp() needs nothing
// else.
//
// Topic files: adventure_growth.cpp (level, gear, seasons, story, the steps and
// the save section), adventure_camp.cpp (the camp decorations and the protected
// area), lookout_trail.cpp (the walkway, its activities and the prompt).
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/survival.h"
#include "engine/scene/node3d.h"

namespace engine {
class Label3D;
}  // namespace engine

namespace game {

class AdventureGrowth : public engine::Node3D, public SaveSection {
  VM_NODE_CLASS(AdventureGrowth)
public:
  static constexpr double LEVEL_NOTICE_SECONDS = 4.0;
  static constexpr int LEVEL_FIVE = 5;
  static constexpr int MAX_PURCHASED_LEVELS = 999;
  static constexpr double FARMER_SECONDS = 60.0;
  static constexpr double BOOTS_SPEED = 1.15;
  static constexpr int SEASON_REWARD = 25;
  // The six gear flags, in save order.
  static constexpr std::array<const char*, 6> GEAR_FLAGS = {"boots", "charm", "glider", "bow", "dragon_defeated",
                                                            "life_vest"};
  // The four pieces sold in the shop, in card order, with their prices.
  struct GearPiece {
    const char* kind;
    int price;
    const char* line;
  };
  static const std::array<GearPiece, 4> GEAR_SHOP;
  // The seasonal goal's counted kind and goal by season index (spring first).
  struct SeasonGoal {
    const char* kind;
    int goal;
  };
  static constexpr std::array<SeasonGoal, 4> SEASON_GOALS = {{{"herb", 10}, {"fish", 5}, {"harvest", 6}, {"hunt", 3}}};

  // One lookout activity, in registration order.
  struct LookoutActivity {
    std::string id;
    engine::ObjectId node = engine::kInvalidObjectId;
    engine::Vec3 at{0.0f};
    double radius = 0.0;
    bool empty() const { return id.empty(); }
  };
  static constexpr std::array<const char*, 4> LOOKOUT_MARKS = {"rest_stop", "cache", "clue", "summit"};

  AdventureGrowth();

  void setup(Survival& game);

  // Level ----------------------------------------------------------------------------
  int player_level() const;
  // Whole XP toward the next level, 0 to 99.
  int level_progress() const;
  void update_level_hud(double delta);

  // Camp (adventure_camp.cpp) ---------------------------------------------------------
  void rebuild_camp();
  // Inside the walled camp (walls standing, strictly inside them).
  bool protected_at(const engine::Vec3& point) const;
  // The rebuild key: camp level, player level 10 or more, workshop built.
  std::string rebuild_key() const;

  // Seasons, gear and story --------------------------------------------------------
  void season_event(const std::string& kind, int amount);
  bool buy_gear(const std::string& kind);
  bool owns(std::string_view flag) const;
  // The four gear cards, added to `list` (a container of the shop's panel).
  void gear_cards(engine::Node& list);
  void advance_story();

  // Lookout trail (lookout_trail.cpp) -------------------------------------------------
  bool near_lookout_path(const engine::Vec3& point) const;
  bool interact_lookout();
  LookoutActivity nearest_lookout_interaction(const engine::Vec3& point) const;
  // Shows each finished activity as right after its use (after a load).
  void reapply_lookout();
  // The prompt's text for an activity id ("E  Interact" for any other).
  static std::string prompt_for(std::string_view id);

  // Save section ----------------------------------------------------------------------
  std::string_view save_key() const override { return "adventure"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  Survival* game = nullptr;
  int purchased_levels = 0;
  int observed_level = -1;
  std::string level_notice;
  double level_notice_time = 0.0;
  bool level_five_minion_claimed = false;
  std::map<std::string, bool, std::less<>> gear;
  struct Seasonal {
    std::int64_t season = -1;
    int count = 0;
    bool claimed = false;
  } seasonal;
  double farmer_time = 0.0;
  bool workshop_built = false;
  int story_step = 0;
  engine::Json collected = engine::Json::object();
  std::map<std::string, bool, std::less<>> lookout_repairs;
  std::vector<LookoutActivity> lookout_activities;
  engine::Node3D* camp_visuals = nullptr;
  // The island the camp decorations follow: a builder's for a preview, else the
  // controller's.
  const IslandQueries* camp_island = nullptr;
  std::string signature;
  engine::Label3D* lookout_prompt = nullptr;
  engine::Node3D* summit_platform = nullptr;
  engine::Node3D* lookout = nullptr;  // the trail's holder

protected:
  AdventureGrowth(const AdventureGrowth&) = default;
  void _process(double delta) override;
  void _physics_process(double delta) override;

private:
  bool ready_ = false;
  void claim_level_five();
  // The travel tools' equip_bow, or the plain tool choice without them.
  bool equip_bow_tool();
  void step_farmer(double delta);
  void harvest_farms();
  void update_lookout_prompt();
  void build_trail();
  void build_activities();
  void clear_rocks_on_trail();
  // A coloured box under `parent`; a solid one gets a matching collision body.
  engine::Node3D* box(engine::Node* parent, const engine::Vec3& at, const engine::Vec3& size, int rgb, bool solid,
                      const std::string& name = {});
  engine::Node3D* node_of(const LookoutActivity& a) const;
  void finish_activity_visual(const std::string& id);
  double ground_at(double x, double z) const;
};

}  // namespace game

#pragma once
// Every data file the game loads by path, and what the game looks up inside it.
// The generator writes exactly these files; the asset test checks each against its row.
#include <string>
#include <vector>

namespace assetgen {

enum class AssetKind { Model, Texture, Portrait, Music };

// Which way the model's front points in its own frame.
enum class Facing { None, PlusZ, MinusZ };

struct PrefixRule {
  std::string prefix;
  int min_count;
};

struct AssetSpec {
  std::string path;                      // relative to the data root (beside the executable)
  AssetKind kind = AssetKind::Model;
  std::vector<std::string> nodes;        // node names that must exist (exact)
  std::vector<PrefixRule> node_prefixes; // at least min_count nodes whose names start so
  std::vector<std::string> mesh_names;   // a mesh node whose name contains each text
  std::vector<std::string> vertex_colour_prefixes;  // mesh nodes so named carry COLOR_0
  std::vector<std::string> clips;        // animation names that must exist
  bool skinned = false;                  // needs a skin with inverse bind matrices
  int min_triangles = 0, max_triangles = 0;
  float min_height = 0, max_height = 0;  // bounding box height in the file's units
  float lowest = -0.35f;                 // how far below the origin the model may reach
                                         // (half-buried rocks); feet stand at 0
  bool centred = false;                  // centred on its origin instead (the boulder)
  Facing facing = Facing::None;
  std::string front_node;                // a node that lies on the front side
  int width = 0, height = 0;             // images
  float min_seconds = 0, max_seconds = 0; // music: the loop's length
};

inline const std::vector<std::string>& character_ids() {
  static const std::vector<std::string> ids = {
      "male_vanguard",     "male_wayfinder",     "male_arcanist",
      "female_dawnwarden", "female_trailkeeper", "female_runesinger"};
  return ids;
}

inline const std::vector<std::string>& player_clips() {
  static const std::vector<std::string> clips = {
      "Idle",         "Walking_A", "Running_A", "Jump_Idle", "2H_Melee_Attack_Chop",
      "1H_Melee_Attack_Slice_Diagonal", "1H_Melee_Attack_Chop"};
  return clips;
}

inline const std::vector<std::string>& ground_textures() {
  static const std::vector<std::string> names = {"forest_ground_04", "rock_boulder_dry",
                                                 "bark_brown_01"};
  return names;
}

inline const std::vector<std::string>& mineral_assets() {
  static const std::vector<std::string> names = {"GoldVein", "DiamondVein", "RubyVein",
                                                 "SapphireVein", "JadeVein"};
  return names;
}

// The music player's ten built-in tracks, in its order.
inline const std::vector<std::string>& music_stems() {
  static const std::vector<std::string> stems = {
      "campus_morning", "quiet_library", "mountain_air",  "orchard_walk",     "starlight_terrace",
      "galaxy_drift",   "solar_day",     "gentle_discovery", "evening_museum", "returning_home"};
  return stems;
}

inline std::vector<AssetSpec> build_asset_table() {
  std::vector<AssetSpec> t;
  auto model = [&](std::string path) -> AssetSpec& {
    AssetSpec s;
    s.path = std::move(path);
    t.push_back(std::move(s));
    return t.back();
  };

  // Player characters: turned half a turn by the player, so their front is +z.
  for (const auto& id : character_ids()) {
    auto& s = model("assets/models/characters/" + id + ".glb");
    s.nodes = {"handslot.r", "hand.r", "hand.l", "head", "hips", "toes.l", "toes.r"};
    s.mesh_names = {"Sword", "Shield", "Icosphere", "Body"};
    s.clips = player_clips();
    s.skinned = true;
    s.min_triangles = 600;
    s.max_triangles = 4000;
    s.min_height = 3.3f;
    s.max_height = 4.2f;  // a mage's hat rises above the head
    s.facing = Facing::PlusZ;
    s.front_node = "toes.l";
    s.lowest = -0.03f;
  }
  {
    auto& s = model("assets/characters/Knight.glb");
    s.nodes = {"handslot.r", "hand.r", "head", "hips", "toes.l"};
    s.mesh_names = {"Body", "Sword", "Shield"};
    s.clips = {"Idle", "Walking_A", "2H_Melee_Attack_Chop", "1H_Melee_Attack_Slice_Diagonal"};
    s.skinned = true;
    s.min_triangles = 600;
    s.max_triangles = 4000;
    s.min_height = 3.2f;
    s.max_height = 3.9f;
    s.facing = Facing::PlusZ;
    s.front_node = "toes.l";
    s.lowest = -0.03f;
  }

  // Creatures: model space faces -z; legs, arms and tails are pivot nodes found by prefix.
  struct Creature {
    const char* name;
    int legs;
    int arms;
    float min_h, max_h;
  };
  for (const Creature& c : {Creature{"EmberRaptor", 2, 2, 1.1f, 1.6f},
                            Creature{"ThornbackHatchling", 4, 0, 0.6f, 1.1f},
                            Creature{"CobaltThornback", 4, 0, 0.75f, 1.4f},
                            Creature{"DreadWolf", 4, 0, 0.9f, 1.4f}}) {
    auto& s = model(std::string("assets/models/world/") + c.name + ".glb");
    s.nodes = {c.name, "EnemyHead"};
    s.node_prefixes = {{"EnemyLeg", c.legs}, {"EnemyTail", 1}};
    if (c.arms > 0) s.node_prefixes.push_back({"EnemyArm", c.arms});
    s.min_triangles = 200;
    s.max_triangles = 3000;
    s.min_height = c.min_h;
    s.max_height = c.max_h;
    s.facing = Facing::MinusZ;
    s.front_node = "EnemyHead";
    s.lowest = -0.03f;
  }

  // Models the game only places: their names, meshes and size.
  auto prop = [&](const std::string& path, std::vector<std::string> nodes,
                  std::vector<std::string> meshes, int min_tris, int max_tris, float min_h,
                  float max_h) -> AssetSpec& {
    auto& s = model(path);
    s.nodes = std::move(nodes);
    s.mesh_names = std::move(meshes);
    s.min_triangles = min_tris;
    s.max_triangles = max_tris;
    s.min_height = min_h;
    s.max_height = max_h;
    return s;
  };
  const std::string world = "assets/models/world/";
  for (const auto& name : mineral_assets())
    prop(world + name + ".glb", {name}, {"Rock", "Ore"}, 100, 2000, 0.6f, 1.6f);
  prop(world + "FallenWood.glb", {"FallenWood"}, {"Log"}, 40, 1200, 0.2f, 0.7f);
  prop(world + "WildHerb.glb", {"WildHerb"}, {"Leaves"}, 40, 1200, 0.25f, 0.8f);
  prop(world + "MeadowFlowers.glb", {"MeadowFlowers"}, {"Grass", "Petals"}, 60, 2000, 0.15f, 0.7f);
  // Canopies sway in the game's foliage material, which colours them by vertex.
  prop(world + "OrchardApple.glb", {"OrchardApple", "FruitCluster"}, {"Trunk", "Canopy", "Apples"},
       150, 3000, 2.6f, 4.0f)
      .vertex_colour_prefixes = {"Canopy"};
  prop(world + "BerryBush.glb", {"BerryBush", "FruitCluster"}, {"Canopy", "Berries"}, 100, 3000,
       0.6f, 1.4f)
      .vertex_colour_prefixes = {"Canopy"};
  prop(world + "CoastalPalm.glb", {"CoastalPalm"}, {"Trunk", "Canopy"}, 150, 3000, 6.0f, 9.5f)
      .vertex_colour_prefixes = {"Canopy"};
  // Grove pines are sized as height / 8, so the model is 8 m tall.
  prop(world + "HighlandPine.glb", {"HighlandPine"}, {"Trunk", "Canopy"}, 100, 3000, 7.6f, 8.4f)
      .vertex_colour_prefixes = {"Canopy"};
  prop(world + "GraniteBoulder.glb", {"GraniteBoulder"}, {"GraniteBoulder"}, 60, 1500, 1.2f, 2.4f).centred = true;
  prop("assets/models/IronPickaxe.glb", {"IronPickaxe"}, {"Handle", "Head"}, 40, 1200, 0.7f, 1.0f);

  for (const auto& name : ground_textures()) {
    for (const char* suffix : {"_Diffuse.jpg", "_nor_gl.jpg"}) {
      AssetSpec s;
      s.path = "assets/textures/" + name + suffix;
      s.kind = AssetKind::Texture;
      s.width = 512;
      s.height = 512;
      t.push_back(std::move(s));
    }
  }
  for (const auto& id : character_ids()) {
    AssetSpec s;
    s.path = "assets/ui/character_icons/" + id + ".png";
    s.kind = AssetKind::Portrait;
    s.width = 256;
    s.height = 256;
    t.push_back(std::move(s));
  }
  // Looping tracks: mono 16-bit WAV, seamless from their last sample to their first.
  for (const auto& stem : music_stems()) {
    AssetSpec s;
    s.path = "assets/music/" + stem + ".wav";
    s.kind = AssetKind::Music;
    s.min_seconds = 30.0f;
    s.max_seconds = 90.0f;
    t.push_back(std::move(s));
  }
  return t;
}

}  // namespace assetgen

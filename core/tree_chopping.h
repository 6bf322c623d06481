#pragma once
// Choppable trees: every tree holder of the world (palms, meadow pines, streamed
// pines, planted pines) joins the group "choppable_trees" and is registered here
// when built. Ten sword hits fell a tree for 6 wood; felled trees stay down for good
// because their hit counts are kept in one record, keyed by the tree's world
// position, that belongs to the process: it survives scene changes (the online world
// and back) and only a restart clears it. The save carries a copy.
//
// Metas on a tree holder: "hits" (whole count), "felled" (true from 10 hits) and
// "path_reserved" (set by the walking routes: the tree stands on a path and stays
// hidden and not solid, whatever its hits).
#include <map>
#include <string>

#include "engine/io/json.h"
#include "engine/scene/node3d.h"

namespace engine {
class SceneTree;
}

namespace game {

class Survival;

namespace tree_chopping {

inline constexpr const char* GROUP = "choppable_trees";
inline constexpr int FELL_HITS = 10;
inline constexpr int WOOD_PER_TREE = 6;
// A tree is struck only within this cosine of the view direction (about 63 degrees).
inline constexpr double VIEW_COSINE = 0.45;
// Limits on a record read back from a save.
inline constexpr std::size_t MAX_RECORD = 100000;
inline constexpr std::size_t MAX_KEY_LENGTH = 64;

inline constexpr const char* FELLED_MESSAGE = "Tree felled! +6 wood. Use Build to refine it into planks.";

// The record: tree key -> hit count (0..FELL_HITS). Shared by the whole process.
std::map<std::string, int>& saved_hits();
// Empties the record (the confirmed restart).
void clear();
// The record as a JSON object (key -> whole number), for the save.
engine::Json export_record();

// The tree's world position as "x,y,z" with two decimals each.
std::string key(const engine::Node3D& tree);

// Applies the record to a tree that has just been built and joined the group: its
// "hits" and "felled" metas, its visibility (shown exactly when standing and not
// path-reserved) and its collision shapes (disabled when felled or reserved).
void register_tree(engine::Node3D& tree);

// Replaces the record by the saved one (a non-object counts as empty; counts are
// truncated and clamped, bad entries skipped) and registers every tree of the
// group again, so a tree missing from it stands again.
void restore(const engine::Json& data, engine::SceneTree* tree);

// Chops the nearest shown, standing tree in front of the player within `reach`
// (the equipped sword's reach): +1 hit; at 10 it falls for 6 wood and the game saves.
// False when no tree is there.
bool strike(Survival& game, double reach);

}  // namespace tree_chopping
}  // namespace game

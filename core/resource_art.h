#pragma once
// Models of the gatherable things (gem veins, fallen wood, herbs, fruit trees,
// flowers), drawn from the game's model files, and the small effects around them:
// batched scattering, debris bursts and the knock-back of a hit node. No instance;
// the model cache and the foliage material live for the whole run.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/transform.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"
#include "engine/scene/node3d.h"

namespace game {

class ResourceGlow;

namespace resource_art {

// At most this many debris bursts are alive at once; a burst over the cap is dropped.
inline constexpr int MAX_DEBRIS = 12;
inline constexpr const char* DEBRIS_GROUP = "harvest_debris";
// Scattered batches are drawn up to this camera distance.
inline constexpr float SCATTER_RANGE = 80.0f;

// A new instance of the asset's model ("GoldVein" -> assets/models/world/GoldVein.glb).
// The file is read once per asset name; instances share meshes and materials, and
// every mesh whose name begins with "Canopy" sways with the shared foliage material.
// A missing or unreadable model logs one line the first time and gives a small
// grey stand-in (a node named after the asset holding one mesh "MissingModel").
std::unique_ptr<engine::Node3D> create(std::string_view asset);

// Adds a glow marker of `kind` under `root`, unless root already has a direct child
// named "ResourceGlow". Returns the root's marker either way (null for a null root).
ResourceGlow* mark_resource(engine::Node* root, std::string_view kind, double ground_offset = 0.0);

// Draws the asset once per transform (given in parent's frame) as one batch per mesh
// part: nodes named "MeadowFlowerBatch" added under `parent`. Returns them.
std::vector<engine::MultiMeshInstance3D*> scatter(engine::Node* parent, std::string_view asset,
                                                  const std::vector<engine::Transform3D>& transforms);

// One debris burst ("HarvestDebris") 0.2 m above the world point `at`, under parent.
// Kinds "wood", "herb" and "fruit" have their own look; anything else is grey stone.
// Null when MAX_DEBRIS bursts are alive or parent is not in a scene tree.
engine::CPUParticles3D* burst(engine::Node* parent, const engine::Vec3& at, std::string_view kind);

// The short knock-back of a hit node: out by (0.018, 0, 0.012) in 0.045 s and back in
// 0.14 s. A recoil still running is stopped first and the first rest position
// (meta "rest_position") is kept, so repeated hits never drift the node.
void recoil(engine::Node3D* node);

// The shared foliage material (double-sided, vertex colours, swaying in the wind).
std::shared_ptr<engine::ShaderMaterial> foliage_material();

}  // namespace resource_art
}  // namespace game

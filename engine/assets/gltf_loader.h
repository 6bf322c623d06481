#pragma once
// glTF 2.0 models (.glb and .gltf) as node subtrees, through tinygltf.
//
// What an instance looks like:
//   <file stem> (Node3D)            the model root
//     <glTF nodes>                  Node3D, or MeshInstance3D for a node with a mesh
//                                   (named after the node, else after the mesh);
//                                   transforms from the nodes' TRS or matrix
//       Skeleton3D                  one per skeleton, under the joints' common parent:
//                                   every joint (and any node between joints) is a bone,
//                                   rest = the node's transform
//         <bone name>               a BoneAttachment3D following that bone, one per bone;
//                                   children the glTF gave the joint hang here, so
//                                   find_child("hand.r") finds a node that moves with
//                                   the hand and can carry a tool
//     AnimationPlayer               when the file has animations; one clip per glTF
//                                   animation, tracks addressed by path from the root
//
// Sibling names are made unique ("Cube", "Cube2") so paths are unambiguous; a '/' in
// a name becomes '_'.
//
// Materials become StandardMaterial: baseColorFactor -> albedo and emissiveFactor ->
// emission (converted from glTF's linear values to sRGB, the space of every other
// colour in the engine), baseColorTexture, metallic/roughness factors, normalTexture
// (+ scale), alphaMode BLEND (and MASK) -> Blend::Alpha, doubleSided -> Cull::Disabled;
// a primitive with COLOR_0 gets a variant with vertex_color_as_albedo. Skinned mesh
// instances get the Skin and a skeleton_path relative to themselves (see
// engine/anim/skinning.h for the joint matrices). Cubic-spline animation keys are
// played linearly through their values.
#include <memory>
#include <string>

#include "engine/scene/node3d.h"

namespace engine {

// A fresh instance of the model at `path` (passed through the data path resolver).
// The file is parsed once per path and kept for the run; instances share meshes,
// materials, textures, skins and clips, and Node::duplicate() of an instance is a
// complete independent copy. A missing or broken file logs one line the first time
// and gives an empty Node3D; never null.
std::unique_ptr<Node3D> instantiate_model(const std::string& path);

// Parses a file without the cache (used by instantiate_model and tools). nullptr,
// with the reason in `error`, on failure.
std::unique_ptr<Node3D> load_gltf(const std::string& path, std::string* error = nullptr);

// Forgets every parsed model (tests, or a data reload).
void clear_model_cache();

}  // namespace engine

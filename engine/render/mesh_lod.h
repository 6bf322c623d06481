#pragma once
// Coarser copies of a mesh for drawing it small on screen. Vertices that fall in
// one cell of a grid move to the first of them (vertex clustering) and the
// triangles they collapse are dropped; vertices whose normals or colours differ
// share the position but stay apart, so hard edges and colour borders keep their
// look and faces that met still meet.
#include <memory>

#include "engine/render/mesh.h"

namespace engine {

// nullptr when `cell` is not positive or the mesh has nothing to merge (skinned
// surfaces and lines are copied as they are).
std::shared_ptr<Mesh> clustered_mesh(const Mesh& mesh, float cell);

}  // namespace engine

#include "engine/render/mesh_lod.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/core/hash.h"

namespace engine {

namespace {

std::uint64_t mix(std::uint64_t h, std::int64_t v) { return mix64(h ^ static_cast<std::uint64_t>(v)); }

Surface clustered_surface(const Surface& in, float cell) {
  if (in.primitive != Surface::Primitive::Triangles || !in.joints.empty() || in.positions.empty()) return in;
  Surface src = in;
  if (src.normals.size() != src.positions.size()) src.generate_normals();
  const std::size_t n = src.positions.size();
  const bool has_uv = src.uvs.size() == n, has_color = src.colors.size() == n;
  Surface out;
  out.primitive = src.primitive;
  out.material = src.material;
  // Every vertex moves to the first position seen in its grid cell, so faces that
  // met still meet; vertices of one cell merge only when their normals and colours
  // agree too. Triangles with two corners in one cell are dropped.
  std::unordered_map<std::uint64_t, std::uint32_t> spots;  // cell -> index of its first vertex
  std::unordered_map<std::uint64_t, std::uint32_t> cells;  // cell and look -> vertex of `out`
  std::vector<std::uint32_t> remap(n), spot(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p = src.positions[i];
    const Vec3& nr = src.normals[i];
    std::uint64_t h = 1469598103934665603ull;
    for (int a = 0; a < 3; ++a) h = mix(h, static_cast<std::int64_t>(std::floor(p[a] / cell)));
    spot[i] = spots.emplace(h, static_cast<std::uint32_t>(i)).first->second;
    for (int a = 0; a < 3; ++a) h = mix(h, static_cast<std::int64_t>(std::lround(nr[a] * 2.0f)));
    if (has_color)
      for (int a = 0; a < 4; ++a) h = mix(h, static_cast<std::int64_t>(std::lround(src.colors[i][a] * 4.0f)));
    auto [it, fresh] = cells.emplace(h, static_cast<std::uint32_t>(out.positions.size()));
    if (fresh) {
      out.positions.push_back(src.positions[spot[i]]);
      out.normals.push_back(nr);
      if (has_uv) out.uvs.push_back(src.uvs[i]);
      if (has_color) out.colors.push_back(src.colors[i]);
    }
    remap[i] = it->second;
  }
  const std::size_t corners = src.indices.empty() ? n : src.indices.size();
  for (std::size_t t = 0; t + 2 < corners; t += 3) {
    std::uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = src.indices.empty() ? static_cast<std::uint32_t>(t + k) : src.indices[t + k];
      if (c[k] >= n) return in;  // a bad index: keep the surface as it is
    }
    if (spot[c[0]] == spot[c[1]] || spot[c[1]] == spot[c[2]] || spot[c[0]] == spot[c[2]]) continue;
    out.indices.insert(out.indices.end(), {remap[c[0]], remap[c[1]], remap[c[2]]});
  }
  return out;
}

}  // namespace

std::shared_ptr<Mesh> clustered_mesh(const Mesh& mesh, float cell) {
  if (!(cell > 0.0f) || !std::isfinite(cell)) return nullptr;
  auto out = std::make_shared<Mesh>();
  for (const Surface& s : mesh.surfaces) out->surfaces.push_back(clustered_surface(s, cell));
  out->touch();
  return out;
}

}  // namespace engine

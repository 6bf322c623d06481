/*
 * Builds sword models tier by tier and checks the node tree that comes out: piece order,
 * materials, bounds, winding and the two small builders. The helpers pick pieces by name and bring
 * mesh bounds into the root's frame, or the one above it, so that expectations can be written as
 * grid numbers times GRID_UNIT. Grid x is taken from the centre column 32 and grid y runs downward
 * from 52, so a grid point y lies (52 - y) units up the model. Each test creates its own swords
 * and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sword_design.h"
#include "engine/render/image_io.h"

namespace sd = game::sword_design;
using engine::AABB;
using engine::MeshInstance3D;
using engine::Node3D;
using engine::StandardMaterial;
using engine::Vec3;

namespace {

// The pointers belong to the tree under root, so the sword has to stay alive for as long as they
// are used.
std::vector<MeshInstance3D*> pieces(const Node3D& root, const std::string& name) {
  std::vector<MeshInstance3D*> all, out;
  root.find_all(all);
  for (auto* m : all)
    if (m->name() == name) out.push_back(m);
  return out;
}

// A piece's bounds in the sword root's frame (unscaled) or in the frame above it.
AABB local_bounds(const MeshInstance3D& m) { return m.aabb().transformed(m.transform()); }
// Looks at direct children only; a mesh nested deeper would not count towards the bounds.
AABB model_bounds(const Node3D& root) {
  AABB box;
  bool first = true;
  for (auto& c : root.children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(c.get())) {
      // The first box is taken as it is, because merging it with the default-made box could
      // stretch the result to cover that one too.
      box = first ? local_bounds(*m) : box.merged(local_bounds(*m));
      first = false;
    }
  // The tier's scale sits on the root, not in the meshes, so it enters only here: tier 3's point
  // goes from 0.975 to 1.2675.
  return box.transformed(root.transform());
}

void expect_vec(const Vec3& got, const Vec3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// Null when the active material is of another type; the pointer does not own the material.
const StandardMaterial* material_of(const MeshInstance3D& m) {
  return dynamic_cast<const StandardMaterial*>(m.active_material(0).get());
}

}  // namespace

TEST(SwordModel, PiecesAndMaterialsOfEveryTier) {
  for (int tier = 1; tier <= 5; ++tier) {
    SCOPED_TRACE(tier);
    const sd::Profile& p = sd::profile(tier);
    auto sword = sd::create(tier);
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->name(), "EquippedSword");
    EXPECT_EQ(sword->scale(), sd::model_scale(tier));
    // A wrong count has to end the test here, since the loops below index children 0 to 4.
    ASSERT_EQ(sword->child_count(), 5u);
    const char* order[] = {"Blade", "Guard", "Grip", "BladeHighlight", "BladeHighlight"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(sword->child(i)->name(), order[i]);

    auto blade = pieces(*sword, "Blade");
    ASSERT_EQ(blade.size(), 1u);
    const auto& surface = blade[0]->mesh->surfaces.at(0);
    // Two faces of three triangles and five sides of two.
    EXPECT_EQ(surface.triangle_count(), 16u);
    // Vertices are not shared between triangles, so each position has its own normal and a face
    // can stay flat.
    EXPECT_EQ(surface.normals.size(), surface.positions.size());

    // Runs parallel to the child order above: only the blade takes the tier's colour.
    const std::string colours[] = {std::string(p.color), std::string(sd::GOLD), std::string(sd::GOLD),
                                   std::string(sd::HIGHLIGHT), std::string(sd::HIGHLIGHT)};
    for (std::size_t i = 0; i < 5; ++i) {
      auto* piece = dynamic_cast<MeshInstance3D*>(sword->child(i));
      ASSERT_TRUE(piece && piece->mesh);
      const StandardMaterial* m = material_of(*piece);
      ASSERT_TRUE(m) << piece->name();
      EXPECT_EQ(m->albedo, engine::color_hex(colours[i])) << piece->name();
      EXPECT_FLOAT_EQ(m->roughness, 0.65f);
      EXPECT_FALSE(m->unshaded) << "lit";
      EXPECT_EQ(m->cull, engine::Material::Cull::Disabled) << "both sides";
    }
    // Each sword has its own materials: tinting one never tints another.
    EXPECT_NE(material_of(*blade[0]), material_of(*pieces(*sd::create(tier), "Blade")[0]));
  }
}

TEST(SwordModel, BladeFollowsTheProfile) {
  for (int tier = 1; tier <= 5; ++tier) {
    SCOPED_TRACE(tier);
    const sd::Profile& p = sd::profile(tier);
    auto sword = sd::create(tier);
    const float u = sd::GRID_UNIT;

    // The blade: +-half width, from the guard's y 45 up to the point, 7 cm deep.
    const AABB blade = local_bounds(*pieces(*sword, "Blade")[0]);
    // For tier 3 (half width 5, tip 13, unit 0.025) this gives x from -0.125 to 0.125 and y from
    // 0.175 to 0.975.
    expect_vec(blade.position, {-p.half_width * u, 7 * u, -0.035f});
    expect_vec(blade.end(), {p.half_width * u, (52 - p.tip) * u, 0.035f});
    // Its point is the one vertex at the tip, on the centre line.
    int at_tip = 0;
    // Both faces reach the point, so several vertices lie at that height; the check wants at least
    // one and all of them at x 0.
    for (const Vec3& v : pieces(*sword, "Blade")[0]->mesh->surfaces[0].positions)
      if (std::abs(v.y - (52 - p.tip) * u) < 1e-6f) {
        ++at_tip;
        EXPECT_NEAR(v.x, 0.0f, 1e-6f);
      }
    EXPECT_GT(at_tip, 0);

    const AABB guard = local_bounds(*pieces(*sword, "Guard")[0]);
    // The guard is centred on grid y 44, which is 8 units up, and reaches 2.5 units either way.
    // Tier 1 spans columns 24 to 40, or x from -0.2 to 0.2.
    expect_vec(guard.position, {(p.guard_left - 32) * u, 5.5f * u, -0.05f});
    expect_vec(guard.end(), {(p.guard_right - 32) * u, 10.5f * u, 0.05f});

    const AABB grip = local_bounds(*pieces(*sword, "Grip")[0]);
    // The grip runs from grid y 47 to 58, so its middle is 52.5, half a unit below the origin, and
    // its height is 11 * 0.025 = 0.275.
    expect_vec(grip.center(), {0.0f, -0.5f * u, 0.0f});
    expect_vec(grip.size, {0.125f, 0.275f, 0.1f});

    // The highlights: one just proud of each face, from 5 units below the point to y 39.
    auto lights = pieces(*sword, "BladeHighlight");
    ASSERT_EQ(lights.size(), 2u);
    for (auto* h : lights) {
      const AABB b = local_bounds(*h);
      // For tier 3 the highlight runs from 13 * 0.025 = 0.325 up to 34 * 0.025 = 0.85.
      EXPECT_NEAR(b.position.y, (52 - 39) * u, 1e-5f);
      EXPECT_NEAR(b.end().y, (52 - p.tip - 5) * u, 1e-5f);
      EXPECT_NEAR(b.size.x, 0.05f, 1e-6f);
      // One millimetre beyond the blade's 0.035 face; in the same plane the two surfaces would
      // fight over depth and flicker.
      EXPECT_NEAR(std::abs(b.center().z), 0.036f, 1e-6f);
      EXPECT_GT(std::max(std::abs(b.position.z), std::abs(b.end().z)), 0.035f) << "proud of the face";
    }
    EXPECT_LT(lights[0]->position().z * lights[1]->position().z, 0.0f) << "one on each face";

    // The whole model, scaled: grip end (grid y 58) to the point.
    const AABB all = model_bounds(*sword);
    const Vec3 s = sd::model_scale(tier);
    EXPECT_NEAR(all.position.y, -6 * u * s.y, 1e-5f);
    EXPECT_NEAR(all.end().y, (52 - p.tip) * u * s.y, 1e-5f);
    // The guard is the widest piece, so it alone sets the model's width: 16 units against the
    // blade's 6 at tier 1, 24 against 14 at tier 5.
    EXPECT_NEAR(all.size.x, (p.guard_right - p.guard_left) * u * s.x, 1e-5f);
  }
}

TEST(SwordModel, HigherTiersAreLongerAndOutOfRangeTiersClamp) {
  float previous = 0.0f;
  for (int tier = 1; tier <= 5; ++tier) {
    const float length = model_bounds(*sd::create(tier)).size.y;
    EXPECT_GT(length, previous) << tier;
    previous = length;
  }
  // Tier 3: the point 0.975 m above the hilt's end at scale 1.3.
  EXPECT_NEAR(model_bounds(*sd::create(3)).end().y, 0.975f * 1.3f, 1e-5f);

  // Only the first entry spells out std::pair; the element type is deduced from it for the plain
  // braces that follow.
  for (auto [asked, used] : {std::pair{0, 1}, {-4, 1}, {9, 5}}) {
    SCOPED_TRACE(asked);
    auto a = sd::create(asked), b = sd::create(used);
    EXPECT_EQ(a->scale(), b->scale());
    const AABB ab = model_bounds(*a), bb = model_bounds(*b);
    expect_vec(ab.position, bb.position);
    expect_vec(ab.size, bb.size);
    EXPECT_EQ(material_of(*pieces(*a, "Blade")[0])->albedo, material_of(*pieces(*b, "Blade")[0])->albedo);
  }
}

TEST(SwordModel, BladeFacesPointOutward) {
  // The blade is a convex prism: every flat normal points away from a point inside it.
  auto sword = sd::create(4);
  const auto& s = pieces(*sword, "Blade")[0]->mesh->surfaces[0];
  Vec3 inside(0.0f);
  // A vertex repeated in several triangles weighs more, but a weighted average of a convex solid's
  // corners still lies inside it.
  for (const Vec3& v : s.positions) inside += v / float(s.positions.size());
  for (std::size_t t = 0; t < s.positions.size(); t += 3) {
    const Vec3 mid = (s.positions[t] + s.positions[t + 1] + s.positions[t + 2]) / 3.0f;
    // The normal that follows from the vertex order must agree with the stored one, so winding and
    // lighting cannot drift apart unnoticed.
    const Vec3 n = glm::normalize(glm::cross(s.positions[t + 1] - s.positions[t], s.positions[t + 2] - s.positions[t]));
    EXPECT_GT(glm::dot(n, s.normals[t]), 0.999f) << "triangle " << t / 3;
    EXPECT_GT(glm::dot(n, mid - inside), 0.0f) << "triangle " << t / 3;
  }
}

TEST(SwordModel, BarAndMaterialBuilders) {
  Node3D root("Root");
  // The first vector is the bar's centre and the second its full size, not half extents.
  auto* piece = sd::bar(&root, "Pommel", {0.0f, -0.2f, 0.0f}, {0.1f, 0.05f, 0.1f}, "#e9ca80");
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->parent(), &root);
  EXPECT_EQ(piece->name(), "Pommel");
  expect_vec(local_bounds(*piece).center(), {0.0f, -0.2f, 0.0f});
  expect_vec(local_bounds(*piece).size, {0.1f, 0.05f, 0.1f});
  EXPECT_EQ(sd::bar(nullptr, "X", {}, Vec3(1.0f), "#ffffff"), nullptr);
  // A colour that is not "#rrggbb" draws white rather than failing.
  EXPECT_EQ(sd::material("nonsense")->albedo, engine::Color(1, 1, 1, 1));
}

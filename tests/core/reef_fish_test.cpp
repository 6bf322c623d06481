/*
 * Builds fish models through fish::create and checks their node tree, size, materials and colours.
 * The fish never enters a scene tree here, so a helper composes its bounds from local transforms.
 * One test settles the shape, facing and named parts; the other settles how an index picks a
 * palette colour and how the body's vertex shade lies over it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/reef_fish.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"

using engine::MeshInstance3D;
namespace fish = game::reef_fish;

namespace {

// Each mesh's bounds in the fish's frame.
engine::AABB model_bounds(const engine::Node3D& root) {
  std::vector<MeshInstance3D*> meshes;
  root.find_all(meshes);
  engine::AABB box;
  bool first = true;
  for (MeshInstance3D* mi : meshes) {
    engine::Transform3D t = mi->transform();
    // Climbs from the mesh to just below the root, putting each parent's transform on the left.
    // The root's own transform stays out, so the box is in the root's frame wherever the fish
    // stands.
    for (auto* p = mi->parent_3d(); p && p != &root; p = p->parent_3d()) t = p->transform() * t;
    const engine::AABB b = mi->aabb().transformed(t);
    // Starting from the first mesh's box keeps the default-constructed one out of the union.
    box = first ? b : box.merged(b);
    first = false;
  }
  return box;
}

}  // namespace

TEST(ReefFish, PartsFacingPlusXWithATailNode) {
  auto f = fish::create(0);
  auto* tail = f->find_child_of<engine::Node3D>("Tail", false);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->position(), engine::Vec3(-0.33f, 0, 0));
  EXPECT_NE(tail->find_child("TailFin"), nullptr);
  for (const char* part : {"Body", "DorsalFin", "BellyFin", "Mouth"}) EXPECT_NE(f->find_child(part, false), nullptr) << part;
  int eyes = 0, pupils = 0, gills = 0, side_fins = 0;
  // Paired parts share one name, so they are counted; a lookup by name could not tell one eye from
  // two.
  for (auto& c : f->children()) {
    eyes += c->name() == "Eye";
    pupils += c->name() == "Pupil";
    gills += c->name() == "Gill";
    side_fins += c->name() == "SideFin";
  }
  EXPECT_EQ(eyes, 2);
  EXPECT_EQ(pupils, 2);
  EXPECT_EQ(gills, 2);
  EXPECT_EQ(side_fins, 2);

  // About 0.94 m from tail tip to mouth, the mouth forward (+x).
  const engine::AABB box = model_bounds(*f);
  EXPECT_NEAR(box.size.x, 0.94f, 0.02f);
  // 0.47 is half of 0.94, so together the two checks put the tail tip near x = -0.47 and centre
  // the fish lengthwise on its origin.
  EXPECT_NEAR(box.end().x, 0.47f, 0.02f);
  EXPECT_LT(box.size.y, 0.5f);
  EXPECT_LT(box.size.z, box.size.y) << "a fish is narrower than it is tall";

  std::vector<MeshInstance3D*> meshes;
  f->find_all(meshes);
  for (MeshInstance3D* mi : meshes) {
    EXPECT_EQ(mi->cast_shadow, engine::VisualInstance3D::ShadowCasting::Off) << mi->name();
    ASSERT_NE(mi->material_override, nullptr) << mi->name();
    EXPECT_EQ(mi->material_override->cull, engine::Material::Cull::Disabled) << mi->name();
  }
}

TEST(ReefFish, PaletteByIndexModSix) {
  const char* hexes[6] = {"#df8a38", "#398eb8", "#7baf9c", "#a7bac8", "#dfbe48", "#537bb0"};
  for (int i = 0; i < 6; ++i) {
    // Skips the '#' and reads the rest as one number: "#df8a38" becomes 0xdf8a38, which the shifts
    // split into 0xdf, 0x8a and 0x38.
    unsigned rgb = std::stoul(std::string(hexes[i] + 1), nullptr, 16);
    const engine::Color want = engine::Color::rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    EXPECT_EQ(fish::palette(i), want) << i;
    EXPECT_EQ(fish::palette(i + 6), want) << i + 6;
  }
  // In C++ -1 % 6 is -1, so a bare remainder would not do as an index; negative values have to
  // wrap round to the end.
  EXPECT_EQ(fish::palette(-1), fish::palette(5));
  // The body takes the palette colour (its vertex shade darkens the back); fins are shades.
  for (int i : {2, 3, 9}) {
    // Index 9 wraps to entry 3, so wrapping is checked through create as well.
    auto f = fish::create(i);
    auto* body = f->find_child_of<MeshInstance3D>("Body", false);
    auto* m = dynamic_cast<engine::StandardMaterial*>(body->material_override.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->albedo, fish::palette(i));
    EXPECT_TRUE(m->vertex_color_as_albedo);
    const auto& colors = body->mesh->surfaces[0].colors;
    const auto& pos = body->mesh->surfaces[0].positions;
    ASSERT_EQ(colors.size(), pos.size());
    // Darker along the back than on the belly.
    float back = 0.0f, belly = 1e9f;
    // Sets the brightest back vertex against the darkest belly vertex, which is stricter than
    // comparing averages. Vertices within 0.05 of the middle height are left out, and red alone
    // stands for brightness.
    for (std::size_t k = 0; k < pos.size(); ++k) {
      if (pos[k].y > 0.05f) back = std::max(back, colors[k].r);
      if (pos[k].y < -0.05f) belly = std::min(belly, colors[k].r);
    }
    EXPECT_LT(back, belly);
  }
}

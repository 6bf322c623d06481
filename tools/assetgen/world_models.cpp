// Resource, tree, rock and tool models. Origins sit on the ground (the tool's at its grip end).
#include "generators.h"
#include "mesh_kit.h"
#include "palette.h"

#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

namespace pal = palette;
// Builds the named resource, plant, rock and tool models from simple shapes. build_world_model
// picks a builder by name; the builder creates a root node and materials, then calls mesh_node,
// which hands a Pen to a lambda that draws the part and attaches the finished mesh. Random
// variation comes from fixed seeds, mostly hashes of model or part names, so a model comes out the
// same on each run. Where one Rng serves several parts, the order of its draws is part of the
// shape, and an extra draw changes what follows it.
constexpr float kPi = 3.14159265358979f;

// Mixes each byte in by xor and multiply, so the order of letters counts. The result is the same
// on every run, which std::hash does not promise. The unsigned char loop variable keeps bytes
// above 127 from being sign-extended.
uint64_t seed_of(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Puts the rarely set arguments last. Note the order: emissive comes before metal, so a metallic
// material has to pass {} for its glow.
int mat(Model& m, const char* name, glm::vec4 c, float rough = 0.85f, glm::vec3 emissive = {},
        float metal = 0.0f, bool double_sided = false) {
  return m.add_material(name, c, rough, emissive, metal, double_sided);
}

// Runs fn at once, before returning, so lambdas may capture locals by reference and their random
// draws happen in call order. The mesh is moved into the model only after fn has finished drawing
// through the pen. Returns the node's index, usable as a parent.
template <typename F>
int mesh_node(Model& m, const std::string& name, int parent, glm::vec3 at, bool vertex_colors,
              F&& fn) {
  const int n = m.add_node(name, parent, at);
  Mesh mesh;
  mesh.name = name;
  mesh.vertex_colors = vertex_colors;
  Pen pen(mesh);
  fn(pen);
  m.attach_mesh(n, std::move(mesh));
  return n;
}

// Gem veins: a few half-buried boulders with crystals or nuggets breaking out of them.
Model vein(const std::string& name) {
  Model m;
  m.name = name;
  Rng rng(seed_of(name));
  const int root = m.add_node(name, -1);
  const int stone = mat(m, "Stone", hex(pal::kStone), 0.95f);
  const int dark = mat(m, "DarkStone", hex(pal::kDarkStone), 0.95f);
  // Gold is the starting value, so a name matched by none of the tests below would give
  // gold-coloured crystals; a new vein needs its colour here as well as its name in
  // build_world_model.
  uint32_t gem = pal::kGold;
  if (name == "DiamondVein") gem = pal::kDiamond;
  if (name == "RubyVein") gem = pal::kRuby;
  if (name == "SapphireVein") gem = pal::kSapphire;
  if (name == "JadeVein") gem = pal::kJade;
  const bool gold = name == "GoldVein";
  const glm::vec4 gc = hex(gem);
  const int ore = mat(m, gold ? "GoldOre" : "Crystal", gc, gold ? 0.35f : 0.2f,
                      glm::vec3(gc) * (gold ? 0.12f : 0.3f), gold ? 0.85f : 0.05f);

  struct Rock {
    glm::vec3 c, r;
  };
  // The Ore part reads these same centres and radii, so moving a rock carries its nuggets along;
  // the crystals use fixed positions of their own and would stay behind.
  const Rock rocks[] = {{{0.0f, 0.22f, 0.0f}, {0.55f, 0.42f, 0.5f}},
                        {{0.42f, 0.12f, 0.2f}, {0.32f, 0.26f, 0.3f}},
                        {{-0.38f, 0.1f, 0.22f}, {0.3f, 0.22f, 0.28f}},
                        {{-0.15f, 0.08f, -0.4f}, {0.28f, 0.2f, 0.26f}}};
  mesh_node(m, "Rock", root, {0, 0, 0}, false, [&](Pen& p) {
    int i = 0;
    for (const Rock& r : rocks) {
      p.material(i % 2 ? dark : stone);
      p.ico(r.c, r.r, i == 0 ? 1 : 0, 0.16f, seed_of(name) + i);
      ++i;
    }
  });
  mesh_node(m, "Ore", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(ore);
    if (gold) {
      // Nuggets studding the rock, thickest along a seam that crosses its top.
      for (int i = 0; i < 16; ++i) {
        const float a = rng.uniform(0.0f, 2.0f * kPi), h = rng.uniform(0.2f, 0.95f);
        // h is the height on a unit sphere and sqrt(1 - h * h) the ring's radius there, so dir has
        // length 1. Keeping h at 0.2 or more leaves the nuggets on the upper part of the rock.
        const glm::vec3 dir(std::cos(a) * std::sqrt(1 - h * h), h, std::sin(a) * std::sqrt(1 - h * h));
        // Scaling by the rock's radii moves the point onto its ellipsoid, and 0.97 sinks it
        // slightly. For h = 0.6 the nugget's centre is at y = 0.22 + 0.6 * 0.42 * 0.97, about
        // 0.46.
        const glm::vec3 at = rocks[0].c + dir * rocks[0].r * 0.97f;
        p.ico(at, glm::vec3(rng.uniform(0.08f, 0.15f)), 0, 0.25f, seed_of(name) + 50 + i);
      }
      for (int i = 0; i < 2; ++i) {
        const Rock& r = rocks[1 + i];
        // One nugget each for the second and third rocks. Offsets 80 and 81 stay clear of the 50
        // to 65 used by the loop above.
        p.ico(r.c + glm::vec3(0, r.r.y * 0.85f, 0), glm::vec3(0.1f), 0, 0.25f, seed_of(name) + 80 + i);
      }
      // Ends the lambda for gold, so the crystals below are drawn for the gems alone.
      return;
    }
    // Crystals: six-sided prisms with pointed tips, leaning out of the rock.
    for (int i = 0; i < 7; ++i) {
      // The product is already a float when it is divided by 7, so the angles are not truncated.
      // Crystal 0 draws its random offset too, although its zero lean makes it stand straight up.
      const float a = 2.0f * kPi * i / 7 + rng.uniform(-0.3f, 0.3f);
      const float lean = i == 0 ? 0.0f : rng.uniform(0.35f, 0.75f);
      const float len = i == 0 ? 0.95f : rng.uniform(0.45f, 0.75f);
      const float rad = i == 0 ? 0.13f : rng.uniform(0.07f, 0.11f);
      const glm::vec3 base = i == 0 ? glm::vec3(0.0f, 0.3f, 0.0f)
                                    : glm::vec3(std::cos(a) * 0.3f, 0.2f, std::sin(a) * 0.28f);
      const glm::vec3 dir = glm::normalize(
          glm::vec3(std::cos(a) * std::sin(lean), std::cos(lean), std::sin(a) * std::sin(lean)));
      // The shaft takes three quarters of the length and the point the rest. Crystal 0 starts at y
      // = 0.3, has its shoulder at 1.0125 and ends at 1.25.
      const glm::vec3 shoulder = base + dir * len * 0.75f;
      // The three pieces share the angle a and the radii where they meet (rad at the base, rad *
      // 1.05 at the shoulder), so change these together or steps appear in the crystal.
      p.frustum(base, shoulder, rad, rad * 1.05f, 6, false, a);
      p.frustum(shoulder, base + dir * len, rad * 1.05f, 0.0f, 6, false, a);
      p.frustum(base - dir * 0.05f, base, rad * 0.9f, rad, 6, true, a);
    }
  });
  return m;
}

Model fallen_wood() {
  Model m;
  m.name = "FallenWood";
  const int root = m.add_node(m.name, -1);
  const int bark = mat(m, "Bark", hex(pal::kBark), 0.95f);
  const int cut = mat(m, "CutWood", hex(pal::kLightWood), 0.9f);
  const int moss = mat(m, "Moss", hex(pal::kMoss), 0.95f);
  mesh_node(m, "Log", root, {0, 0, 0}, false, [&](Pen& p) {
    struct L {
      glm::vec3 a, b;
      float r;
    };
    // The two lower logs have their axis one radius above the ground and so rest on y = 0; the
    // third lies on top between them.
    const L logs[] = {{{-0.55f, 0.14f, 0.16f}, {0.55f, 0.14f, 0.2f}, 0.14f},
                      {{-0.5f, 0.13f, -0.16f}, {0.5f, 0.13f, -0.12f}, 0.13f},
                      {{-0.45f, 0.39f, 0.02f}, {0.48f, 0.39f, 0.05f}, 0.12f}};
    int i = 0;
    for (const L& l : logs) {
      const glm::vec3 d = glm::normalize(l.b - l.a);
      p.material(bark).frustum(l.a, l.b, l.r, l.r * 0.92f, 7, false, 0.3f * i);
      // Thin discs just beyond each end show the cut wood. Their inner radii repeat the log's own,
      // l.r and l.r * 0.92, so the rims meet the bark.
      p.material(cut).frustum(l.a - d * 0.01f, l.a, l.r * 0.85f, l.r, 7, true, 0.3f * i);
      // The pen keeps its material until the next call, so this end is drawn in cut wood too.
      p.frustum(l.b, l.b + d * 0.01f, l.r * 0.92f, l.r * 0.8f, 7, true, 0.3f * i);
      ++i;
    }
    p.material(bark).frustum({0.2f, 0.22f, 0.2f}, {0.3f, 0.42f, 0.32f}, 0.05f, 0.03f, 5);
    p.material(moss).box({-0.1f, 0.5f, 0.04f}, {0.3f, 0.03f, 0.16f});
    p.box({0.3f, 0.27f, 0.22f}, {0.2f, 0.03f, 0.12f});
  });
  return m;
}

Model wild_herb() {
  Model m;
  m.name = "WildHerb";
  Rng rng(seed_of(m.name));
  const int root = m.add_node(m.name, -1);
  // The material is plain white because the tints are given per leaf, from base to tip.
  const int leaves = mat(m, "Leaves", glm::vec4(1.0f), 0.9f, {}, 0.0f, true);
  const int bloom = mat(m, "Blossom", hex(0xd7b8f0), 0.8f, {0.08f, 0.05f, 0.1f});
  mesh_node(m, "Leaves", root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(leaves);
    for (int i = 0; i < 11; ++i) {
      // Turning by the golden angle, about 137.5 degrees, keeps successive leaves from lining up
      // however many there are.
      const float a = 2.39996f * i, r = rng.uniform(0.16f, 0.3f), h = rng.uniform(0.2f, 0.38f);
      const glm::vec3 tip(std::cos(a) * r, h, std::sin(a) * r);
      // The third argument is horizontal and at right angles to the leaf's heading, so the blade
      // spreads sideways across its direction of growth.
      p.leaf({0, 0.01f, 0}, tip, glm::vec3(-std::sin(a), 0, std::cos(a)), 0.11f,
             hex(pal::kLeafDark), hex(i % 2 ? pal::kLeafLight : pal::kHerb));
    }
    for (int i = 0; i < 3; ++i) {  // stems
      const float a = 2.1f * i + 0.5f;
      p.leaf({0, 0, 0}, {std::cos(a) * 0.08f, 0.46f, std::sin(a) * 0.08f}, {1, 0, 0}, 0.02f,
             hex(pal::kLeafDark), hex(pal::kHerb));
    }
  });
  mesh_node(m, "Flowers", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(bloom);
    for (int i = 0; i < 3; ++i) {
      // Same angle and 0.08 offset as the stems above, with the height 0.01 over their tips, so
      // each blossom sits on its stem. Change both loops together.
      const float a = 2.1f * i + 0.5f;
      p.ico({std::cos(a) * 0.08f, 0.47f, std::sin(a) * 0.08f}, glm::vec3(0.045f), 0, 0.1f, 40 + i);
    }
  });
  return m;
}

// A lumpy canopy of overlapping blobs, dark underneath and light on top.
void canopy(Pen& p, glm::vec3 centre, glm::vec3 size, int blobs, uint32_t dark, uint32_t light,
            uint64_t seed) {
  Rng rng(seed);
  // The central blob spans three quarters of the size; it fills the middle that the ring of outer
  // blobs leaves open.
  p.ico(centre, size * 0.75f, 1, 0.1f, seed, hex(dark), hex(light));
  for (int i = 1; i < blobs; ++i) {
    // The outer blobs share the circle, so five blobs put four of them about 90 degrees apart.
    // With one blob the loop does not run and the division by zero never happens.
    const float a = 2.0f * kPi * i / (blobs - 1) + rng.uniform(-0.3f, 0.3f);
    const glm::vec3 c = centre + glm::vec3(std::cos(a) * size.x * 0.5f, rng.uniform(-0.25f, 0.2f) * size.y,
                                           std::sin(a) * size.z * 0.5f);
    // A blob centred at half the size with a radius of 0.45 to 0.6 of it reaches 0.95 to 1.1 of
    // size along x or z, before the surface is roughened.
    p.ico(c, size * rng.uniform(0.45f, 0.6f), 1, 0.12f, seed + i, hex(dark), hex(light));
  }
}

// Fruit on the canopy's surface, in the fruit cluster's own frame (centred on the canopy).
void fruit(Pen& p, glm::vec3 size, int count, float radius, uint64_t seed) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const float a = 2.39996f * i + rng.uniform(-0.2f, 0.2f);
    const float y = rng.uniform(-0.55f, 0.45f);
    // y stays within -0.55..0.45, so the root is real and the point lies on the unit sphere, away
    // from both poles. Multiplying by size then stretches the sphere to the canopy's shape.
    const float ring = std::sqrt(1.0f - y * y);
    const glm::vec3 at = glm::vec3(std::cos(a) * ring, y, std::sin(a) * ring) * size * 0.98f;
    p.ico(at, glm::vec3(radius), 0, 0.08f, seed + 100 + i);
  }
}

// A plant whose fruit hangs on its canopy in a "FruitCluster" node centred on the canopy,
// so that the game can hide it and regrow it by scale.
struct FruitPlant {
  const char* name;
  const char* canopy_name;
  const char* fruit_name;
  glm::vec3 centre, size;
  uint32_t leaf_dark, leaf_light, fruit_color;
  int fruit_count;
  float fruit_radius;
  // How far out on the canopy the fruit sits (1: the outer blobs' reach); small fruit
  // must sit further out to show between the blobs.
  float fruit_reach = 0.84f;
};

// wood is a plain function pointer, so it accepts only lambdas without captures. Canopy and fruit
// are seeded from their part names, which means renaming a part also reshapes it.
Model fruit_plant(const FruitPlant& f, void (*wood)(Pen&)) {
  Model m;
  m.name = f.name;
  const int root = m.add_node(m.name, -1);
  const int bark = mat(m, "Bark", hex(pal::kBark), 0.95f);
  const int leaf = mat(m, "Foliage", glm::vec4(1.0f), 0.92f, {}, 0.0f, true);
  const int fruit_mat = mat(m, "Fruit", hex(f.fruit_color), 0.5f);
  mesh_node(m, "Trunk", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(bark);
    wood(p);
  });
  mesh_node(m, f.canopy_name, root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(leaf).jitter(0.08f, seed_of(f.canopy_name));
    // The canopy is drawn around f.centre from a node at the root's origin, whereas the fruit is
    // drawn around zero under a node placed at f.centre. Scaling that node therefore draws the
    // fruit in towards the canopy's middle.
    canopy(p, f.centre, f.size, 5, f.leaf_dark, f.leaf_light, seed_of(f.canopy_name));
  });
  const int cluster = m.add_node("FruitCluster", root, f.centre);
  mesh_node(m, f.fruit_name, cluster, {0, 0, 0}, false, [&](Pen& p) {
    p.material(fruit_mat);
    // The reach shrinks the ellipsoid before fruit applies its own 0.98: an apple at mid-height
    // along x sits 1.55 * 0.84 * 0.98, about 1.28, from the centre.
    fruit(p, f.size * f.fruit_reach, f.fruit_count, f.fruit_radius, seed_of(f.fruit_name));
  });
  return m;
}

Model orchard_apple() {
  return fruit_plant({"OrchardApple", "CanopyLeaves", "Apples", {0.0f, 2.4f, 0.0f},
                      {1.55f, 1.1f, 1.5f}, pal::kLeafDark, pal::kLeafLight, pal::kApple, 14, 0.11f},
                     [](Pen& p) {
                       p.frustum({0, -0.05f, 0}, {0.04f, 1.55f, 0}, 0.17f, 0.12f, 7);
                       // The branches start below the trunk's top at 1.55, so their roots are
                       // buried in it, and end inside the central canopy blob.
                       p.frustum({0.04f, 1.4f, 0}, {0.55f, 2.1f, 0.15f}, 0.08f, 0.04f, 5);
                       p.frustum({0.02f, 1.5f, 0}, {-0.45f, 2.2f, -0.2f}, 0.08f, 0.04f, 5);
                       p.frustum({0.04f, 1.5f, 0}, {0.05f, 2.3f, 0.45f}, 0.07f, 0.035f, 5);
                     });
}

Model berry_bush() {
  return fruit_plant({"BerryBush", "CanopyBush", "Berries", {0.0f, 0.48f, 0.0f},
                      {0.95f, 0.6f, 0.9f}, pal::kLeafDark, pal::kLeafMid, pal::kBerry, 26, 0.075f, 0.96f},
                     [](Pen& p) {
                       for (int i = 0; i < 3; ++i) {
                         // 2.1 radians is close to a third of a turn, so the three stems spread
                         // evenly.
                         const float a = 2.1f * i;
                         p.frustum({0, -0.02f, 0}, {std::cos(a) * 0.25f, 0.4f, std::sin(a) * 0.25f},
                                   0.05f, 0.02f, 4);
                       }
                     });
}

Model meadow_flowers() {
  Model m;
  m.name = "MeadowFlowers";
  Rng rng(seed_of(m.name));
  const int root = m.add_node(m.name, -1);
  const int white = mat(m, "Meadow", glm::vec4(1.0f), 0.9f, {}, 0.0f, true);
  mesh_node(m, "Grass", root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(white);
    for (int t = 0; t < 12; ++t) {
      // The square root spreads the tufts evenly over the disc instead of crowding the middle: r
      // runs from about 0.12 for the first to 0.59 for the last.
      const float a = 2.39996f * t, r = 0.6f * std::sqrt((t + 0.5f) / 12.0f);
      const glm::vec3 c(std::cos(a) * r, 0, std::sin(a) * r);
      for (int b = 0; b < 3; ++b) {
        const float ba = rng.uniform(0.0f, 2.0f * kPi);
        const float h = rng.uniform(0.16f, 0.3f);
        const glm::vec3 tip = c + glm::vec3(std::cos(ba) * 0.08f, h, std::sin(ba) * 0.08f);
        p.leaf(c, tip, glm::vec3(-std::sin(ba), 0, std::cos(ba)), 0.05f, hex(pal::kLeafDark),
               hex(pal::kGrass));
      }
    }
  });
  const uint32_t colours[] = {pal::kFlowerPink, pal::kFlowerYellow, pal::kFlowerWhite,
                              pal::kFlowerBlue};
  mesh_node(m, "Petals", root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(white);
    for (int f = 0; f < 9; ++f) {
      const float a = 2.39996f * f + 1.0f, r = 0.55f * std::sqrt((f + 0.5f) / 9.0f);
      // Continues the random sequence the grass has used, so changing the number of tufts or
      // blades also changes the flower heights.
      const float h = rng.uniform(0.22f, 0.36f);
      const glm::vec3 head(std::cos(a) * r, h, std::sin(a) * r);
      p.leaf(glm::vec3(head.x, 0, head.z), head, {1, 0, 0}, 0.018f, hex(pal::kLeafDark),
             hex(pal::kGrass));
      const glm::vec4 c = hex(colours[f % 4]);
      for (int k = 0; k < 5; ++k) {
        // Adding a turns each flower by its own angle, so the heads do not all face alike.
        const float pa = 2.0f * kPi * k / 5 + a;
        const glm::vec3 tip = head + glm::vec3(std::cos(pa) * 0.075f, 0.015f, std::sin(pa) * 0.075f);
        p.leaf(head, tip, glm::vec3(-std::sin(pa), 0, std::cos(pa)), 0.05f, c, c);
      }
      p.ico(head + glm::vec3(0, 0.012f, 0), glm::vec3(0.022f), 0, 0.0f, 70 + f, hex(0xe0a020),
            hex(0xf2c040));
    }
  });
  return m;
}

Model coastal_palm() {
  Model m;
  m.name = "CoastalPalm";
  const int root = m.add_node(m.name, -1);
  const int trunk_dark = mat(m, "PalmBark", hex(0x8a6a44), 0.95f);
  const int trunk_light = mat(m, "PalmRings", hex(0xb08a5a), 0.95f);
  const int fronds = mat(m, "Fronds", glm::vec4(1.0f), 0.9f, {}, 0.0f, true);
  const int nut = mat(m, "Coconut", hex(0x5a3d25), 0.8f);
  // The trunk bends gently toward +x.
  auto spine = [](float t) { return glm::vec3(1.1f * t * t, 7.0f * t, 0.0f); };
  const int segments = 9;
  mesh_node(m, "Trunk", root, {0, 0, 0}, false, [&](Pen& p) {
    for (int i = 0; i < segments; ++i) {
      const float t0 = static_cast<float>(i) / segments, t1 = static_cast<float>(i + 1) / segments;
      glm::vec3 a = spine(t0), b = spine(t1);
      // Sinks the foot a little below the ground so that no gap shows on uneven terrain.
      if (i == 0) a.y -= 0.1f;
      p.material(i % 2 ? trunk_light : trunk_dark);
      // Each segment ends 0.015 wider than the next one begins, which leaves a ledge at every
      // ring. The first goes from 0.24 to about 0.244, and the second starts at about 0.229.
      p.frustum(a, b, 0.24f - 0.1f * t0, 0.24f - 0.1f * t1 + 0.015f, 7, true, 0.4f * i);
    }
  });
  const glm::vec3 top = spine(1.0f);
  // This node sits at the trunk's top, so the nuts use local positions; the fronds below hang from
  // the origin and add top themselves.
  mesh_node(m, "Coconuts", root, top, false, [&](Pen& p) {
    p.material(nut);
    for (int i = 0; i < 3; ++i) {
      const float a = 2.1f * i + 0.4f;
      p.ico({std::cos(a) * 0.17f, -0.2f, std::sin(a) * 0.17f}, glm::vec3(0.12f), 0, 0.05f, 90 + i);
    }
  });
  mesh_node(m, "CanopyFronds", root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(fronds);
    const glm::vec4 dark = hex(pal::kPalmDark), light = hex(pal::kPalmLight);
    for (int f = 0; f < 9; ++f) {
      const float a = 2.0f * kPi * f / 9 + 0.2f;
      const glm::vec3 out(std::cos(a), 0, std::sin(a));
      const glm::vec3 side(-std::sin(a), 0, std::cos(a));
      const float reach = 2.6f + 0.3f * (f % 3);
      const int steps = 6;
      for (int s = 0; s < steps; ++s) {
        auto at = [&](int k) {
          const float t = static_cast<float>(k) / steps;
          // The midrib rises about 0.07 near a fifth of its length, then drops to 1.0 below the
          // crown at the tip.
          return top + out * (reach * t) + glm::vec3(0, 0.7f * t - 1.7f * t * t, 0);
        };
        auto width = [&](int k) {
          const float t = static_cast<float>(k) / steps;
          // Half-width along the frond: about 0.3 at the crown, 0.6 at its widest near t = 0.41,
          // and 0.05 at the tip.
          return 0.55f * std::sin(kPi * (0.15f + 0.85f * t)) + 0.05f;
        };
        const glm::vec3 a0 = at(s), a1 = at(s + 1);
        const glm::vec4 c0 = glm::mix(dark, light, static_cast<float>(s) / steps);
        const glm::vec4 c1 = glm::mix(dark, light, static_cast<float>(s + 1) / steps);
        // Each frond folds slightly down from its midrib.
        const glm::vec3 droop(0, -0.12f, 0);
        for (float sgn : {-1.0f, 1.0f}) {
          const glm::vec3 e0 = a0 + side * (sgn * width(s)) + droop;
          const glm::vec3 e1 = a1 + side * (sgn * width(s + 1)) + droop;
          // Two triangles fill each half of the segment, and the next two repeat them with the
          // winding reversed. The order that faces up on one side of the midrib faces down on the
          // other, so both are drawn for each half.
          p.tri(a0, e0, e1, c0, c0 * 0.9f, c1 * 0.9f);
          p.tri(a0, e1, a1, c0, c1 * 0.9f, c1);
          p.tri(a0, e1, e0, c0, c1 * 0.9f, c0 * 0.9f);
          p.tri(a0, a1, e1, c0, c1, c1 * 0.9f);
        }
      }
    }
  });
  return m;
}

Model highland_pine() {
  Model m;
  m.name = "HighlandPine";
  Rng rng(seed_of(m.name));
  const int root = m.add_node(m.name, -1);
  const int bark = mat(m, "PineBark", hex(0x5e4030), 0.95f);
  const int needles = mat(m, "Needles", glm::vec4(1.0f), 0.92f, {}, 0.0f, true);
  mesh_node(m, "Trunk", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(bark);
    p.frustum({0, -0.1f, 0}, {0, 6.6f, 0}, 0.27f, 0.07f, 6);
  });
  mesh_node(m, "CanopyNeedles", root, {0, 0, 0}, true, [&](Pen& p) {
    p.material(needles);
    const int tiers = 5;
    for (int i = 0; i < tiers; ++i) {
      const float base = 1.55f + 1.2f * i;
      const float radius = 1.95f - 0.34f * i;
      // Each tier's tip rises above the base of the next (3.75 against 2.75 for the first), so the
      // cones overlap and leave no bare gap. The last tier is set to end at 8.0.
      const float tip = i == tiers - 1 ? 8.0f : base + 2.2f - 0.12f * i;
      const int sides = 9;
      const glm::vec4 dark = hex(pal::kPineDark) * (0.9f + 0.04f * i);
      const glm::vec4 light = hex(pal::kPineLight);
      // The uneven rim is stored before any face is drawn, so neighbouring faces share exact
      // corners; drawing random values per face would tear the cone open.
      std::vector<glm::vec3> ring(sides);
      for (int s = 0; s < sides; ++s) {
        const float a = 2.0f * kPi * s / sides + 0.5f * i;
        const float r = radius * rng.uniform(0.88f, 1.08f);
        ring[s] = glm::vec3(std::cos(a) * r, base + rng.uniform(-0.12f, 0.1f), std::sin(a) * r);
      }
      // under lies 0.35 above the rim's base height, which makes the underside hollow.
      const glm::vec3 apex(0, tip, 0), under(0, base + 0.35f, 0);
      for (int s = 0; s < sides; ++s) {
        // The modulo joins the last corner back to the first and closes the ring.
        const glm::vec3 a = ring[s], b = ring[(s + 1) % sides];
        p.tri(a, apex, b, dark, light, dark);     // outer slope (faces outward)
        p.tri(a, b, under, dark * 0.8f, dark * 0.8f, dark * 0.7f);  // underside
      }
    }
  });
  return m;
}

Model granite_boulder() {
  Model m;
  m.name = "GraniteBoulder";
  const int root = m.add_node(m.name, -1);
  const int stone = mat(m, "Granite", hex(0x9a9a92), 0.95f);
  mesh_node(m, "GraniteBoulder", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(stone);
    // Centred on the origin, unlike the other props: the scenery places its rocks
    // by their centre (cliff boulders at y 4 scaled to 10-20 m, the fire ring at 0.2).
    p.transform(trs({0, 0, 0}, euler(0, 0.4f, 0)));
    // Seeded from a fixed word instead of m.name, so renaming the model leaves its shape alone.
    p.ico({0, 0, 0}, {1.0f, 0.75f, 0.88f}, 1, 0.13f, seed_of("granite"));
  });
  return m;
}

Model iron_pickaxe() {
  Model m;
  m.name = "IronPickaxe";
  const int root = m.add_node(m.name, -1);
  const int wood = mat(m, "Wood", hex(pal::kWood), 0.85f);
  const int leather = mat(m, "Leather", hex(pal::kLeather), 0.9f);
  const int iron = mat(m, "Iron", hex(pal::kIron), 0.45f, {}, 0.7f);
  const int steel = mat(m, "Edge", hex(pal::kSteel), 0.3f, {}, 0.8f);
  // The handle runs up +y from the grip end at the origin; the pick points along +x.
  mesh_node(m, "Handle", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(wood).frustum({0, 0, 0}, {0, 0.86f, 0}, 0.032f, 0.027f, 6);
    // The grip's radius is larger than the handle's along its whole length, which keeps the wood
    // from showing through.
    p.material(leather).frustum({0, 0.01f, 0}, {0, 0.24f, 0}, 0.037f, 0.036f, 6);
  });
  mesh_node(m, "Head", root, {0, 0, 0}, false, [&](Pen& p) {
    p.material(iron);
    p.box({0, 0.8f, 0}, {0.11f, 0.13f, 0.09f});
    p.extrude({{0.05f, 0.85f}, {0.2f, 0.855f}, {0.33f, 0.82f}, {0.43f, 0.75f}, {0.31f, 0.785f},
               {0.18f, 0.79f}, {0.05f, 0.76f}},
              0.06f);
    // Both outlines run clockwise with +x right and +y up. Negating x alone would reverse that,
    // which is why this side starts from its lower corner.
    p.extrude({{-0.05f, 0.76f}, {-0.16f, 0.79f}, {-0.27f, 0.775f}, {-0.31f, 0.8f}, {-0.27f, 0.84f},
               {-0.16f, 0.85f}, {-0.05f, 0.85f}},
              0.07f);
    p.material(steel);
    // The steel point narrows to zero at x = 0.445, just past the iron outline's end at 0.43, so
    // it forms the visible tip.
    p.frustum({0.36f, 0.8f, 0}, {0.445f, 0.748f, 0}, 0.02f, 0.0f, 4);
    p.box({0, 0.875f, 0}, {0.06f, 0.03f, 0.06f});
  });
  return m;
}

}  // namespace

// Names must match exactly, including case; an unknown one throws instead of returning an empty
// model. The vein names share one builder, which needs the name itself to choose colour and shape.
Model build_world_model(const std::string& name) {
  for (const char* v : {"GoldVein", "DiamondVein", "RubyVein", "SapphireVein", "JadeVein"})
    if (name == v) return vein(name);
  if (name == "FallenWood") return fallen_wood();
  if (name == "WildHerb") return wild_herb();
  if (name == "OrchardApple") return orchard_apple();
  if (name == "BerryBush") return berry_bush();
  if (name == "MeadowFlowers") return meadow_flowers();
  if (name == "CoastalPalm") return coastal_palm();
  if (name == "HighlandPine") return highland_pine();
  if (name == "GraniteBoulder") return granite_boulder();
  if (name == "IronPickaxe") return iron_pickaxe();
  throw std::runtime_error("no world model named " + name);
}

}  // namespace assetgen

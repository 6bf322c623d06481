// Creatures: rigid parts on pivot nodes that the game swings by name
// (legs "EnemyLeg…", arms "EnemyArm…", tails "EnemyTail…"). Model space faces -z.
#include "generators.h"
#include "mesh_kit.h"
#include "palette.h"

#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

namespace pal = palette;

// Registers a material on the model and returns its index, which the part lambdas later hand to
// Pen::material. Materials belong to one model, so a builder has to make its own before its first
// part. The defaults give a fairly rough, non-glowing, non-metal surface.
int mat(Model& m, const char* name, uint32_t c, float rough = 0.85f, glm::vec3 emissive = {},
        float metal = 0.0f) {
  return m.add_material(name, hex(c), rough, emissive, metal);
}

// A pivot node carrying its own mesh, built by fn in the node's local frame.
template <typename F>
int part(Model& m, const std::string& name, int parent, glm::vec3 at, F&& fn) {
  // The node comes first because its index is needed to attach the mesh. fn runs to its end before
  // the mesh is moved away, so the callers' lambdas can capture locals and loop variables by
  // reference.
  const int n = m.add_node(name, parent, at);
  Mesh mesh;
  mesh.name = name;
  Pen pen(mesh);
  fn(pen);
  m.attach_mesh(n, std::move(mesh));
  return n;
}

// Parts all hang straight from the root, so swinging one pivot leaves the others still. Limb
// geometry is written relative to its pivot, and neighbouring shapes overlap at the joints to hide
// gaps while they move.
Model raptor() {
  Model m;
  m.name = "EmberRaptor";
  const int root = m.add_node(m.name, -1);
  const int hide = mat(m, "Hide", pal::kEmber);
  const int dark = mat(m, "Stripes", pal::kEmberDark);
  const int belly = mat(m, "Belly", pal::kEmberBelly);
  const int claw = mat(m, "Claws", pal::kClaw, 0.6f);
  const int eye = mat(m, "Eyes", 0xffd23a, 0.4f, {0.9f, 0.7f, 0.1f});
  const int tooth = mat(m, "Teeth", pal::kBone, 0.6f);

  // The Body node sits at the origin, so coordinates in this lambda are also model coordinates. In
  // the other parts they are offsets from the pivot.
  part(m, "Body", root, {0, 0, 0}, [&](Pen& p) {
    p.material(hide);
    // Tilts the torso by 0.12 rad about x, which lifts its front (-z) end. Until the reset below,
    // positions are relative to the torso centre at y = 0.88.
    p.transform(trs({0, 0.88f, 0.02f}, euler(0.12f, 0, 0)));
    p.sphere({0, 0, 0}, {0.25f, 0.26f, 0.52f}, 8, 6);
    p.material(belly);
    p.sphere({0, -0.1f, -0.05f}, {0.2f, 0.17f, 0.42f}, 8, 4);
    p.material(dark);
    // Stripes run from z = -0.3 to 0.3 and narrow from 0.32 to 0.23 wide towards the tail.
    for (int i = 0; i < 4; ++i)
      p.box({0, 0.24f, -0.3f + 0.2f * i}, {0.32f - 0.03f * i, 0.05f, 0.07f});
    // Each quill leans back 0.07, and its rise over the base shrinks from 0.2 at the front to 0.08
    // at the last one.
    for (int i = 0; i < 5; ++i)  // dorsal quills
      p.frustum({0, 0.22f, -0.35f + 0.17f * i}, {0, 0.42f - 0.03f * i, -0.28f + 0.17f * i},
                0.05f, 0.0f, 4);
    // Back to plain node coordinates; without this the neck would be tilted and raised along with
    // the torso.
    p.transform(glm::mat4(1.0f));
    p.material(hide);
    p.frustum({0, 0.98f, -0.38f}, {0, 1.2f, -0.58f}, 0.15f, 0.1f, 6);  // neck
  });
  // The pivot lies just beyond the neck's end at (0, 1.2, -0.58), inside the skull, so the neck
  // stays covered when the head turns.
  part(m, "EnemyHead", root, {0, 1.24f, -0.62f}, [&](Pen& p) {
    p.material(hide);
    p.tapered_box({0, -0.1f, 0.05f}, 0.22f, {0.24f, 0.26f}, {0.2f, 0.2f});
    // A tapered box grows along its local +y. A quarter turn of -1.5708 rad about x points that
    // axis at -z, which is forward.
    p.transform(trs({0, -0.02f, -0.08f}, euler(-1.5708f, 0, 0)));
    p.tapered_box({0, 0, 0}, 0.3f, {0.2f, 0.14f}, {0.13f, 0.08f}, {0, 0.02f});  // snout
    p.transform(glm::mat4(1.0f));
    p.material(belly);
    // The extra -0.12 rad tips the jaw below the snout: over its 0.28 length the end drops about
    // 0.034, leaving the mouth slightly open.
    p.transform(trs({0, -0.1f, -0.05f}, euler(-1.5708f - 0.12f, 0, 0)));
    p.tapered_box({0, 0, 0}, 0.28f, {0.17f, 0.05f}, {0.1f, 0.04f});  // jaw
    p.transform(glm::mat4(1.0f));
    p.material(tooth);
    // Four pairs of teeth from z = -0.12 to -0.3. An end radius of 0 closes each frustum to a
    // point.
    for (int i = 0; i < 4; ++i)
      for (float sx : {-1.0f, 1.0f})
        p.frustum({sx * 0.07f, -0.07f, -0.12f - 0.06f * i}, {sx * 0.07f, -0.12f, -0.12f - 0.06f * i},
                  0.018f, 0.0f, 3);
    p.material(eye);
    p.box({0.1f, 0.05f, -0.02f}, {0.04f, 0.05f, 0.07f});
    p.box({-0.1f, 0.05f, -0.02f}, {0.04f, 0.05f, 0.07f});
    p.material(dark);
    p.box({0.0f, 0.09f, 0.0f}, {0.16f, 0.04f, 0.22f});  // brow crest
    p.frustum({0, 0.1f, 0.12f}, {0, 0.24f, 0.22f}, 0.05f, 0.0f, 4);
  });
  // sx mirrors the x offsets, so one body serves both sides; +x takes the suffix "L" and -x "R".
  for (float sx : {1.0f, -1.0f}) {
    const std::string side = sx > 0 ? "L" : "R";
    // The pivot height and the foot belong together: the foot box is centred at 0.78 - 0.75 =
    // 0.03, half its 0.06 height, so the sole rests on y = 0. Change one and the raptor floats or
    // sinks.
    part(m, "EnemyLeg" + side, root, {sx * 0.17f, 0.78f, 0.12f}, [&](Pen& p) {
      p.material(hide);
      p.sphere({sx * 0.02f, -0.1f, -0.02f}, {0.13f, 0.2f, 0.17f}, 6, 4);  // thigh
      // Shin and metatarsus share the point (0, -0.52, 0.1). Move both copies together or the leg
      // comes apart at the ankle.
      p.frustum({0, -0.22f, -0.08f}, {0, -0.52f, 0.1f}, 0.09f, 0.06f, 6);  // shin
      p.frustum({0, -0.52f, 0.1f}, {0, -0.74f, 0.02f}, 0.055f, 0.045f, 5);  // metatarsus
      p.material(dark);
      p.box({0, -0.75f, -0.06f}, {0.12f, 0.06f, 0.2f});
      p.material(claw);
      // Three claws that fan out slightly: the outer ones go from x = 0.04 to 0.05, the middle one
      // stays straight.
      for (int t = -1; t <= 1; ++t)
        p.frustum({0.04f * t, -0.76f, -0.15f}, {0.05f * t, -0.77f, -0.26f}, 0.025f, 0.0f, 4);
    });
  }
  for (float sx : {1.0f, -1.0f}) {
    const std::string side = sx > 0 ? "L" : "R";
    // The upper arm starts at the local origin, so the shoulder stays in place while the arm
    // swings.
    part(m, "EnemyArm" + side, root, {sx * 0.17f, 0.92f, -0.36f}, [&](Pen& p) {
      p.material(hide);
      p.frustum({0, 0, 0}, {sx * 0.03f, -0.17f, -0.08f}, 0.055f, 0.04f, 5);
      p.frustum({sx * 0.03f, -0.17f, -0.08f}, {sx * 0.03f, -0.2f, -0.22f}, 0.04f, 0.03f, 5);
      p.material(claw);
      p.frustum({sx * 0.03f, -0.2f, -0.22f}, {sx * 0.03f, -0.27f, -0.3f}, 0.025f, 0.0f, 4);
    });
  }
  // The torso reaches back to about z = 0.54, so a pivot at 0.46 keeps the tail's root buried in
  // it.
  part(m, "EnemyTail", root, {0, 0.9f, 0.46f}, [&](Pen& p) {
    p.material(hide);
    p.frustum({0, 0, 0}, {0, -0.08f, 0.45f}, 0.17f, 0.1f, 6);
    p.frustum({0, -0.08f, 0.45f}, {0, -0.08f, 0.95f}, 0.1f, 0.02f, 6);
    p.material(dark);
    // The bands follow the falling, thinning tail: the last is at y = 0.01, z = 0.7 and only 0.1
    // wide.
    for (int i = 0; i < 3; ++i) p.box({0, 0.09f - 0.04f * i, 0.2f + 0.25f * i}, {0.2f - 0.05f * i, 0.04f, 0.06f});
  });
  return m;
}

// Builds both thornbacks from one set of proportions. The flag picks the name, the palette and the
// scale, and adds a spike row; node names are the same for both, so animation by name works on
// either.
Model thornback(bool cobalt) {
  Model m;
  m.name = cobalt ? "CobaltThornback" : "ThornbackHatchling";
  // Sizes and positions are multiplied by k, pivots included, so the parts stay joined at either
  // scale. New geometry needs the same factor.
  const float k = cobalt ? 1.18f : 1.0f;
  const int root = m.add_node(m.name, -1, {0, 0, 0});
  const int hide = mat(m, "Hide", cobalt ? pal::kCobalt : pal::kThornGreen);
  const int shell = mat(m, "Shell", cobalt ? pal::kCobaltShell : pal::kThornShell);
  // The cobalt spikes are smoother and emissive, while the hatchling's are plain bone. The head
  // and tail spikes reuse this material.
  const int spike = cobalt ? mat(m, "Spikes", pal::kCobaltGlow, 0.3f, {0.1f, 0.7f, 0.85f})
                           : mat(m, "Spikes", pal::kBone, 0.6f);
  const int belly = mat(m, "Belly", cobalt ? 0x9fb6e8 : 0xc9c08a);
  const int eye = mat(m, "Eyes", cobalt ? 0xe8fbff : 0x1f2430, 0.4f,
                      cobalt ? glm::vec3(0.5f, 0.9f, 1.0f) : glm::vec3(0.0f));
  const int claw = mat(m, "Claws", pal::kClaw, 0.6f);

  part(m, "Body", root, {0, 0, 0}, [&](Pen& p) {
    p.material(belly);
    p.sphere(glm::vec3(0, 0.46f, 0) * k, glm::vec3(0.4f, 0.26f, 0.58f) * k, 8, 5);
    p.material(shell);
    p.jitter(0.0f, 1);
    p.sphere(glm::vec3(0, 0.58f, 0.02f) * k, glm::vec3(0.47f, 0.26f, 0.64f) * k, 10, 5);
    p.material(spike);
    // Keep at least two rows, since the spacing below divides by rows - 1.
    const int rows = cobalt ? 5 : 4;
    for (int r = 0; r < rows; ++r) {
      // Spreads the rows evenly from -0.42 to 0.42 before scaling: four rows give -0.42, -0.14,
      // 0.14 and 0.42. The product is already a float when divided, so no fraction is lost.
      const float z = (-0.42f + 0.84f * r / (rows - 1)) * k;
      for (int c = -1; c <= 1; ++c) {
        const float x = 0.24f * c * k;
        // Solves the shell's ellipsoid for its height at (x, z), so spikes follow the curve. With
        // k = 1, x = 0 and z = 0.42 the root is about 0.75 and y about 0.78. The clamp keeps a
        // spike placed beyond the rim from taking the root of a negative number.
        const float y = 0.58f * k + 0.26f * k * std::sqrt(std::max(0.0f, 1.0f - (x * x) / (0.47f * 0.47f * k * k) - (z * z) / (0.64f * 0.64f * k * k)));
        // The middle column is taller. Cobalt gets 1.15 on top of k, so its middle spikes rise
        // 0.24 * 1.18 * 1.15, about 0.33.
        const float h = (c == 0 ? 0.24f : 0.16f) * k * (cobalt ? 1.15f : 1.0f);
        // The base is sunk 0.04 * k into the shell to leave no gap. Scaling x by 1.35 splays the
        // side columns outwards and leaves the middle one, at x = 0, upright.
        p.frustum({x, y - 0.04f * k, z}, {x * 1.35f, y + h, z + 0.03f}, 0.07f * k, 0.0f, 5);
      }
    }
  });
  part(m, "EnemyHead", root, glm::vec3(0, 0.5f, -0.64f) * k, [&](Pen& p) {
    p.material(hide);
    p.sphere({0, 0, -0.04f * k}, glm::vec3(0.2f, 0.17f, 0.22f) * k, 8, 5);
    p.transform(trs(glm::vec3(0, -0.04f, -0.18f) * k, euler(-1.5708f, 0, 0)));
    p.tapered_box({0, 0, 0}, 0.16f * k, glm::vec2(0.18f, 0.14f) * k, glm::vec2(0.1f, 0.06f) * k);
    p.transform(glm::mat4(1.0f));
    p.material(eye);
    p.box(glm::vec3(0.13f, 0.05f, -0.12f) * k, glm::vec3(0.04f, 0.05f, 0.05f) * k);
    p.box(glm::vec3(-0.13f, 0.05f, -0.12f) * k, glm::vec3(0.04f, 0.05f, 0.05f) * k);
    p.material(spike);
    for (float sx : {-1.0f, 1.0f})
      p.frustum(glm::vec3(sx * 0.1f, 0.12f, 0.0f) * k, glm::vec3(sx * 0.16f, 0.28f, 0.06f) * k,
                0.04f * k, 0.0f, 4);
  });
  // ly matches the foot below: 0.42 - 0.38 = 0.04, half the foot's 0.08 height, so the soles stay
  // on the ground for either k.
  const float lx = 0.3f * k, lz = 0.36f * k, ly = 0.42f * k;
  const std::pair<const char*, glm::vec3> legs[4] = {{"EnemyLegFL", {lx, ly, -lz}},
                                                     {"EnemyLegFR", {-lx, ly, -lz}},
                                                     {"EnemyLegBR", {-lx, ly, lz}},
                                                     {"EnemyLegBL", {lx, ly, lz}}};
  for (const auto& [name, at] : legs) {
    part(m, name, root, at, [&](Pen& p) {
      p.material(hide);
      p.frustum({0, 0.02f, 0}, glm::vec3(0, -0.36f, 0) * k, 0.12f * k, 0.1f * k, 6);
      p.box(glm::vec3(0, -0.38f, -0.03f) * k, glm::vec3(0.2f, 0.08f, 0.24f) * k);
      p.material(claw);
      for (int t = -1; t <= 1; ++t)
        p.frustum(glm::vec3(0.06f * t, -0.39f, -0.14f) * k, glm::vec3(0.07f * t, -0.41f, -0.22f) * k,
                  0.025f * k, 0.0f, 4);
    });
  }
  // The tail ends in a club whose centre lies just past the frustum's end, with one spike out of
  // each side.
  part(m, "EnemyTail", root, glm::vec3(0, 0.48f, 0.6f) * k, [&](Pen& p) {
    p.material(hide);
    p.frustum({0, 0, 0}, glm::vec3(0, -0.12f, 0.5f) * k, 0.15f * k, 0.07f * k, 6);
    p.material(shell);
    p.ico(glm::vec3(0, -0.13f, 0.56f) * k, glm::vec3(0.13f) * k, 0, 0.1f, 11);
    p.material(spike);
    for (float sx : {-1.0f, 1.0f})
      p.frustum(glm::vec3(sx * 0.08f, -0.12f, 0.56f) * k, glm::vec3(sx * 0.24f, -0.1f, 0.6f) * k,
                0.04f * k, 0.0f, 4);
  });
  return m;
}

// Follows the same scheme as the raptor, but on four legs with separate shapes for the front and
// hind pairs.
Model wolf() {
  Model m;
  m.name = "DreadWolf";
  const int root = m.add_node(m.name, -1);
  const int fur = mat(m, "Fur", pal::kWolfGrey, 0.95f);
  const int dark = mat(m, "Mane", pal::kWolfDark, 0.95f);
  const int light = mat(m, "Belly", pal::kWolfLight, 0.95f);
  const int eye = mat(m, "Eyes", pal::kEyeGlow, 0.4f, {1.0f, 0.25f, 0.1f});
  const int nose = mat(m, "Nose", 0x151518, 0.5f);
  const int fang = mat(m, "Fangs", pal::kBone, 0.6f);

  part(m, "Body", root, {0, 0, 0}, [&](Pen& p) {
    p.material(fur);
    p.sphere({0, 0.74f, 0.08f}, {0.2f, 0.21f, 0.5f}, 8, 5);
    p.sphere({0, 0.78f, -0.32f}, {0.25f, 0.28f, 0.3f}, 8, 5);  // chest
    p.material(light);
    p.sphere({0, 0.64f, -0.3f}, {0.17f, 0.17f, 0.22f}, 6, 4);
    p.material(dark);
    // Six tufts that shrink towards the rump: the first rises 0.16 above its base, the last 0.11.
    for (int i = 0; i < 6; ++i)  // bristling mane along the spine
      p.frustum({0, 0.94f - 0.03f * i, -0.42f + 0.14f * i}, {0, 1.1f - 0.04f * i, -0.36f + 0.14f * i},
                0.07f, 0.0f, 4);
    p.material(fur);
    // The neck ends about 0.06 from the head pivot, well within the skull's radius.
    p.frustum({0, 0.86f, -0.5f}, {0, 0.98f, -0.66f}, 0.16f, 0.13f, 6);  // neck
  });
  part(m, "EnemyHead", root, {0, 1.0f, -0.72f}, [&](Pen& p) {
    p.material(fur);
    p.sphere({0, 0, 0}, {0.16f, 0.15f, 0.16f}, 8, 5);
    p.transform(trs({0, -0.05f, -0.1f}, euler(-1.5708f, 0, 0)));
    p.tapered_box({0, 0, 0}, 0.24f, {0.15f, 0.13f}, {0.09f, 0.08f}, {0, 0.02f});  // snout
    p.transform(glm::mat4(1.0f));
    p.material(nose);
    // Sits on the snout's tip, which reaches z = -0.1 - 0.24 = -0.34.
    p.box({0, -0.02f, -0.34f}, {0.06f, 0.05f, 0.04f});
    p.material(fang);
    for (float sx : {-1.0f, 1.0f})
      p.frustum({sx * 0.04f, -0.1f, -0.28f}, {sx * 0.04f, -0.16f, -0.28f}, 0.016f, 0.0f, 3);
    p.material(eye);
    p.box({0.08f, 0.04f, -0.13f}, {0.05f, 0.03f, 0.03f});
    p.box({-0.08f, 0.04f, -0.13f}, {0.05f, 0.03f, 0.03f});
    p.material(dark);
    for (float sx : {-1.0f, 1.0f})
      p.frustum({sx * 0.09f, 0.1f, 0.02f}, {sx * 0.12f, 0.27f, 0.05f}, 0.06f, 0.0f, 4);  // ears
  });
  const std::pair<const char*, glm::vec3> legs[4] = {{"EnemyLegFL", {0.15f, 0.66f, -0.36f}},
                                                     {"EnemyLegFR", {-0.15f, 0.66f, -0.36f}},
                                                     {"EnemyLegBR", {-0.14f, 0.66f, 0.38f}},
                                                     {"EnemyLegBL", {0.14f, 0.66f, 0.38f}}};
  for (const auto& [name, at] : legs) {
    // Front legs have negative z and hind legs positive. The test is made outside the lambda
    // because C++17 lambdas cannot capture a structured binding such as at.
    const bool hind = at.z > 0.0f;
    part(m, name, root, at, [&](Pen& p) {
      p.material(fur);
      // Hind legs bend back and then forward; front legs are nearly straight. Both must end at y =
      // -0.62, because the paw below is shared.
      if (hind) {
        p.sphere({0, -0.08f, 0.02f}, {0.09f, 0.16f, 0.13f}, 6, 4);
        p.frustum({0, -0.16f, 0.06f}, {0, -0.38f, 0.12f}, 0.07f, 0.05f, 5);
        p.frustum({0, -0.38f, 0.12f}, {0, -0.62f, 0.04f}, 0.05f, 0.045f, 5);
      } else {
        p.frustum({0, 0.02f, 0}, {0, -0.32f, 0.01f}, 0.08f, 0.055f, 5);
        p.frustum({0, -0.32f, 0.01f}, {0, -0.62f, -0.01f}, 0.05f, 0.045f, 5);
      }
      p.material(dark);
      p.box({0, -0.63f, -0.04f}, {0.1f, 0.05f, 0.14f});
    });
  }
  // Widens from 0.06 to 0.09 and then closes to a point, which gives a bushy outline.
  part(m, "EnemyTail", root, {0, 0.84f, 0.52f}, [&](Pen& p) {
    p.material(fur);
    p.frustum({0, 0, 0}, {0, -0.16f, 0.3f}, 0.06f, 0.09f, 5);
    p.material(dark);
    p.frustum({0, -0.16f, 0.3f}, {0, -0.34f, 0.5f}, 0.09f, 0.0f, 5);
  });
  return m;
}

}  // namespace

// Matches the exact, case-sensitive name and builds a fresh model on each call. An unknown name
// throws rather than yielding an empty model, so a new creature needs its own line here.
Model build_creature(const std::string& name) {
  if (name == "EmberRaptor") return raptor();
  if (name == "ThornbackHatchling") return thornback(false);
  if (name == "CobaltThornback") return thornback(true);
  if (name == "DreadWolf") return wolf();
  throw std::runtime_error("no creature named " + name);
}

}  // namespace assetgen

// Humanoid characters: one skinned body on a 19-joint rig, rigid props on hand sockets,
// and the locomotion and attack clips, all posed from a few joint angles.
#include "generators.h"
#include "mesh_kit.h"
#include "looks.h"
#include "palette.h"

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// The order is load-bearing. A parent comes before its children, each limb runs outward from its
// root (so up + 1 and up + 2 are the next joints down), and kJoints at the end counts the entries.
// The right arm sits 3 places after the left and the right leg 4 places after.
enum J {
  Hips, Spine, Chest, Neck, Head,
  UpperArmL, LowerArmL, HandL, UpperArmR, LowerArmR, HandR,
  UpperLegL, LowerLegL, FootL, ToesL, UpperLegR, LowerLegR, FootR, ToesR,
  kJoints
};
// Indexed by J, so a joint added there needs its name in the same place here. The asset table
// looks for several of these by exact text, such as "hand.r", "toes.l" and "hips".
const char* const kJointNames[kJoints] = {
    "hips",       "spine",      "chest",      "neck",       "head",       "upperarm.l", "lowerarm.l",
    "hand.l",     "upperarm.r", "lowerarm.r", "hand.r",     "upperleg.l", "lowerleg.l", "foot.l",
    "toes.l",     "upperleg.r", "lowerleg.r", "foot.r",     "toes.r"};
// Parent of each joint, also indexed by J; -1 marks the root. Each parent has a smaller index than
// its child, which lets build_character create the nodes in a single pass.
const int kParent[kJoints] = {-1,        Hips,      Spine,     Chest,     Neck,
                              Chest,     UpperArmL, LowerArmL, Chest,     UpperArmR,
                              LowerArmR, Hips,      UpperLegL, LowerLegL, FootL,
                              Hips,      UpperLegR, LowerLegR, FootR};

using Frame = std::array<glm::vec3, kJoints>;

// Bind positions in model space (front +z, the character's left is +x).
Frame skeleton(const Look& l) {
  // Positions below are written for a figure 3.6 units tall, and u stretches them to the look's
  // height. A height of 1.8 would give u = 0.5 and put the hips at 0.90 instead of 1.80.
  const float u = l.height / 3.6f;
  const float sh = l.female ? 0.36f : 0.42f;  // shoulder half width
  const float hp = l.female ? 0.19f : 0.19f;  // hip joint half width
  Frame f;
  f[Hips] = {0, 1.80f, 0};
  f[Spine] = {0, 2.02f, 0};
  f[Chest] = {0, 2.30f, 0};
  f[Neck] = {0, 2.80f, 0};
  f[Head] = {0, 2.94f, 0};
  f[UpperArmL] = {sh, 2.72f, 0};
  f[LowerArmL] = {sh + 0.07f, 2.20f, 0};
  f[HandL] = {sh + 0.11f, 1.72f, 0.02f};
  f[UpperLegL] = {hp, 1.72f, 0};
  f[LowerLegL] = {hp + 0.01f, 0.96f, 0.02f};
  f[FootL] = {hp + 0.01f, 0.20f, 0};
  f[ToesL] = {hp + 0.01f, 0.07f, 0.30f};
  // Only the left side is written out; the right is its mirror in x. UpperArmL is 5, so 5 + 3 = 8
  // is UpperArmR, and UpperLegL is 11, so 11 + 4 = 15 is UpperLegR.
  for (int j : {UpperArmL, LowerArmL, HandL, UpperLegL, LowerLegL, FootL, ToesL}) {
    const int r = j + (j <= HandL ? 3 : 4);
    f[r] = glm::vec3(-f[j].x, f[j].y, f[j].z);
  }
  // Scaling comes last, after mirroring, so both sides get it exactly once. Callers must not
  // multiply these positions by u again.
  for (auto& p : f) p *= u;
  return f;
}

// Material ids handed out by add_material for one model. The body and the props share the same
// set, so it has to be made before either is built.
struct Mats {
  int skin, hair, primary, secondary, trim, pants, boots, accent, metal, leather, eye, blade, glow,
      mouth;
};

Mats make_materials(Model& m, const Look& l) {
  auto mat = [&](const char* name, uint32_t c, float rough, float metal = 0.0f,
                 glm::vec3 emissive = glm::vec3(0)) {
    // The argument order changes here: the lambda takes metal before emissive, while add_material
    // takes emissive before metal. Glow therefore passes an explicit 0.0f metal to reach its
    // emissive colour.
    return m.add_material(name, hex(c), rough, emissive, metal);
  };
  Mats k;
  k.skin = mat("Skin", l.skin, 0.8f);
  k.hair = mat("Hair", l.hair, 0.9f);
  k.primary = mat("Primary", l.primary, 0.8f);
  k.secondary = mat("Secondary", l.secondary, 0.8f);
  k.trim = mat("Trim", l.trim, 0.5f, 0.4f);
  k.pants = mat("Pants", l.pants, 0.85f);
  k.boots = mat("Boots", l.boots, 0.85f);
  k.accent = mat("Accent", l.accent, 0.8f);
  k.metal = mat("Metal", pal::kSteel, 0.4f, 0.6f);
  k.leather = mat("Leather", pal::kLeather, 0.85f);
  k.eye = mat("Eyes", pal::kEye, 0.5f);
  k.blade = mat("Blade", 0xd7e2ea, 0.3f, 0.7f);
  k.glow = mat("Glow", pal::kCobaltGlow, 0.3f, 0.0f, glm::vec3(0.16f, 0.8f, 0.9f));
  k.mouth = mat("Mouth", 0x8a4b3b, 0.8f);
  return k;
}

// Draws the whole body into one mesh in bind pose. The pen keeps its joint and material until they
// are set again, so each shape belongs to the last joint named above it; moving a block past a
// joint() call would tie it to another bone.
void build_body(Pen& pen, const Look& l, const Frame& f, const Mats& k) {
  const float u = l.height / 3.6f;
  // V scales literal positions and sizes by u. Positions from f are scaled already, so they are
  // used as they are and only the offsets added to them go through V.
  auto V = [u](float x, float y, float z) { return glm::vec3(x, y, z) * u; };
  const float limb = l.female ? 0.86f : 1.0f;
  const float waist = l.female ? 0.9f : 1.0f;
  const float shoulders = l.female ? 0.84f : 1.0f;
  const bool knight = l.cls == Class::Knight, rogue = l.cls == Class::Rogue;

  // Pelvis and belt.
  pen.joint(Hips).material(k.pants);
  pen.tapered_box(V(0, 1.60f, 0), 0.34f * u, glm::vec2(0.62f, 0.38f) * u * (l.female ? 1.04f : 1.0f),
                  glm::vec2(0.64f, 0.38f) * u * waist);
  pen.material(knight ? k.trim : k.leather);
  // The belt spans 1.86 to 1.96 in unscaled units and is wider than the pelvis under it, so it
  // hides the joint with the belly, which starts at 1.94.
  pen.tapered_box(V(0, 1.86f, 0), 0.1f * u, glm::vec2(0.68f, 0.42f) * u * waist,
                  glm::vec2(0.68f, 0.42f) * u * waist);
  pen.material(k.metal);
  // Follows the belt's front face, which lies at 0.42 / 2 = 0.21 times waist. Without waist in z
  // the buckle would float off a narrower figure.
  pen.box(V(0, 1.91f, 0.215f * waist), V(0.12f, 0.09f, 0.03f));
  if (knight) {
    // Tabard flaps, front and back.
    pen.material(k.accent);
    pen.tapered_box(V(0, 1.22f, 0.2f), 0.66f * u, glm::vec2(0.42f, 0.05f) * u,
                    glm::vec2(0.46f, 0.05f) * u);
    pen.tapered_box(V(0, 1.22f, -0.2f), 0.66f * u, glm::vec2(0.42f, 0.05f) * u,
                    glm::vec2(0.46f, 0.05f) * u);
  }
  if (l.robe) {
    pen.material(k.primary);
    const float bottom = l.female ? 0.62f : 0.42f;
    // Still drawn on the hips joint, not on the legs. The hem hangs lower on the male robe, at
    // 0.42 against 0.62.
    pen.frustum(V(0, bottom, 0), V(0, 1.9f, 0), 0.58f * u, 0.37f * u * waist, 8, true);
    pen.material(k.accent);
    // The hem band must stay outside the robe to be seen. On the male figure the robe narrows from
    // 0.58 to about 0.566 over the band's height, while the band goes from 0.6 to 0.575.
    pen.frustum(V(0, bottom - 0.01f, 0), V(0, bottom + 0.1f, 0), 0.6f * u, 0.575f * u, 8, false);
  }
  if (rogue) {
    pen.material(k.leather);
    pen.box(V(-0.3f * waist, 1.68f, 0.08f), V(0.12f, 0.2f, 0.18f));  // pouch
  }

  // Belly and chest.
  pen.joint(Spine).material(l.robe ? k.primary : (knight ? k.secondary : k.primary));
  pen.tapered_box(V(0, 1.94f, 0), 0.34f * u, glm::vec2(0.62f, 0.38f) * u * waist,
                  glm::vec2(0.68f, 0.40f) * u * waist);
  pen.joint(Chest).material(l.robe ? k.primary : (knight ? k.metal : k.primary));
  // Starts at 2.26, just below the belly's top at 1.94 + 0.34 = 2.28. The overlap keeps the two
  // closed when spine and chest bend against each other.
  pen.tapered_box(V(0, 2.26f, 0), 0.58f * u, glm::vec2(0.70f, 0.41f) * u * waist,
                  glm::vec2(0.88f, 0.46f) * u * shoulders);
  if (knight) {
    pen.material(k.accent);  // tabard over the breastplate
    pen.tapered_box(V(0, 2.26f, 0.215f), 0.44f * u, glm::vec2(0.36f, 0.03f) * u,
                    glm::vec2(0.42f, 0.03f) * u);
    pen.material(k.trim);
    pen.box(V(0, 2.56f, 0.235f), V(0.1f, 0.14f, 0.02f));  // crest
  } else if (rogue) {
    pen.material(k.secondary);  // leather vest panels
    pen.tapered_box(V(0.17f * shoulders, 2.28f, 0.2f), 0.5f * u, glm::vec2(0.24f, 0.04f) * u,
                    glm::vec2(0.26f, 0.04f) * u);
    pen.tapered_box(V(-0.17f * shoulders, 2.28f, 0.2f), 0.5f * u, glm::vec2(0.24f, 0.04f) * u,
                    glm::vec2(0.26f, 0.04f) * u);
    pen.material(k.leather);  // strap across the chest
    // The strap is modelled upright around the origin, then turned 0.75 rad (about 43 degrees)
    // about z and moved to the chest.
    pen.transform(trs(V(0, 2.5f, 0.235f), euler(0, 0, 0.75f)));
    pen.box(glm::vec3(0), V(0.1f, 0.9f, 0.03f));
    // Back to identity, or every later shape would be tilted and shifted along with the strap.
    pen.transform(glm::mat4(1.0f));
  } else {
    pen.material(k.accent);  // mage's collar trim and sash
    pen.box(V(0, 2.78f, 0.0f), V(0.62f * shoulders, 0.08f, 0.5f));
    pen.box(V(0, 2.4f, 0.235f), V(0.12f, 0.7f, 0.02f));
  }
  if (l.female && !knight) {
    pen.material(l.robe ? k.primary : k.primary);
    pen.sphere(V(0.12f, 2.5f, 0.19f), V(0.12f, 0.11f, 0.08f), 6, 4);
    pen.sphere(V(-0.12f, 2.5f, 0.19f), V(0.12f, 0.11f, 0.08f), 6, 4);
  }
  // No joint call since the chest, so the cape hangs from the chest joint and swings with the
  // torso. It is wider at the hem (1.0) than at the shoulders (0.78).
  if (l.cape) {
    pen.material(k.accent);
    pen.tapered_box(V(0, 1.18f, -0.3f), 1.58f * u, glm::vec2(1.0f, 0.05f) * u * shoulders,
                    glm::vec2(0.78f, 0.05f) * u * shoulders, glm::vec2(0.0f, 0.06f) * u);
  }

  // Neck and head.
  pen.joint(Neck).material(k.skin);
  // Runs up to 3.0, past the bottom of the head sphere at 3.22 - 0.32 = 2.90, so no gap opens at
  // the throat when the head turns.
  pen.frustum(V(0, 2.76f, 0), V(0, 3.0f, 0), 0.12f * u, 0.11f * u, 6);
  if (rogue) {
    pen.material(k.accent);  // scarf
    pen.frustum(V(0, 2.78f, 0), V(0, 2.92f, 0), 0.2f * u, 0.17f * u, 8);
  }
  pen.joint(Head).material(k.skin);
  const glm::vec3 hc = V(0, 3.22f, 0.02f);
  // The segment counts here and in the other round shapes add up: the asset table allows a
  // character at most 4000 triangles.
  pen.sphere(hc, V(0.3f, 0.32f, 0.29f) * (l.female ? 0.97f : 1.0f), 8, 6);
  pen.material(k.eye);
  // At x = 0.11 the full-size head's surface lies near z = 0.289. The eye's front is at 0.295 +
  // 0.015 = 0.31, so it stands slightly proud of the skin instead of sinking into it.
  pen.box(V(0.11f, 3.24f, 0.295f), V(0.07f, 0.09f, 0.03f));
  pen.box(V(-0.11f, 3.24f, 0.295f), V(0.07f, 0.09f, 0.03f));
  pen.material(k.skin);
  pen.tapered_box(V(0, 3.12f, 0.3f), 0.1f * u, glm::vec2(0.08f, 0.06f) * u,
                  glm::vec2(0.05f, 0.03f) * u);  // nose
  pen.box(V(0.3f, 3.2f, 0.0f), V(0.05f, 0.12f, 0.08f));   // ears
  pen.box(V(-0.3f, 3.2f, 0.0f), V(0.05f, 0.12f, 0.08f));
  pen.material(k.mouth);
  pen.box(V(0, 3.03f, 0.28f), V(0.1f, 0.025f, 0.02f));
  pen.material(k.hair);
  pen.box(V(0.11f, 3.33f, 0.29f), V(0.1f, 0.025f, 0.03f));  // brows
  pen.box(V(-0.11f, 3.33f, 0.29f), V(0.1f, 0.025f, 0.03f));

  // A helmet or hood encloses the scalp, so the hair cap is left out, and with it any braid,
  // ponytail or long hair. A hat or circlet keeps them.
  if (l.headwear != Headwear::Helmet && l.headwear != Headwear::Hood) {
    pen.material(k.hair);
    pen.sphere(V(0, 3.31f, -0.04f), V(0.325f, 0.28f, 0.32f), 8, 5);
    switch (l.hair_style) {
      case Hair::Braid:
        // Each bead sits lower and further back and is smaller: the last, i = 3, is at y = 2.52, z
        // = -0.37 and 76 percent of full size.
        for (int i = 0; i < 4; ++i)
          pen.sphere(V(0, 3.0f - 0.16f * i, -0.31f - 0.02f * i), V(0.07f, 0.09f, 0.07f) * (1.0f - 0.08f * i), 5, 3);
        break;
      case Hair::Ponytail:
        pen.sphere(V(0, 3.38f, -0.34f), V(0.09f, 0.08f, 0.09f), 5, 3);
        pen.frustum(V(0, 3.36f, -0.38f), V(0, 2.72f, -0.46f), 0.09f * u, 0.03f * u, 5);
        break;
      case Hair::Long:
        pen.tapered_box(V(0, 2.7f, -0.16f), 0.62f * u, glm::vec2(0.58f, 0.2f) * u,
                        glm::vec2(0.62f, 0.28f) * u);
        break;
      default:
        break;
    }
  }
  // Independent of the headwear test, so a beard also shows below a helmet or hood.
  if (l.beard) {
    pen.material(k.hair);
    pen.tapered_box(V(0, 2.72f, 0.2f), 0.34f * u, glm::vec2(0.12f, 0.08f) * u,
                    glm::vec2(0.42f, 0.16f) * u, glm::vec2(0, 0.02f) * u);
  }
  switch (l.headwear) {
    case Headwear::Helmet:
      pen.material(k.metal);
      // Reaches z = 0.34, beyond the front of the eyes at 0.31, so it covers them. The dark visor
      // slit is drawn further out to take their place.
      pen.sphere(V(0, 3.28f, 0.0f), V(0.35f, 0.35f, 0.34f), 8, 6);
      pen.material(k.eye);
      pen.box(V(0, 3.24f, 0.33f), V(0.42f, 0.06f, 0.05f));  // visor slit
      pen.material(k.trim);
      pen.box(V(0, 3.36f, 0.31f), V(0.08f, 0.3f, 0.05f));  // nasal and brow ridge
      pen.material(k.accent);
      // Four plume segments from front to back. Each base rises 0.01 while its height shrinks
      // 0.02, so the tops step gently down: 3.76, 3.75, 3.74, 3.73.
      for (int i = 0; i < 4; ++i)
        pen.tapered_box(V(0, 3.58f + 0.01f * i, 0.12f - 0.13f * i), (0.18f - 0.02f * i) * u,
                        glm::vec2(0.08f, 0.14f) * u, glm::vec2(0.06f, 0.12f) * u);
      break;
    case Headwear::Circlet:
      pen.material(k.trim);
      pen.frustum(V(0, 3.37f, -0.01f), V(0, 3.44f, -0.01f), 0.335f * u, 0.335f * u, 8, false);
      pen.material(k.glow);
      pen.box(V(0, 3.42f, 0.33f), V(0.07f, 0.09f, 0.04f));
      break;
    case Headwear::Hood:
      pen.material(k.primary);
      // Set back by 0.1, so its front reaches only z = 0.26 and the face, with eyes from 0.28 to
      // 0.31, stays open.
      pen.sphere(V(0, 3.28f, -0.1f), V(0.37f, 0.38f, 0.36f), 8, 6);
      pen.tapered_box(V(0, 3.2f, -0.42f), 0.3f * u, glm::vec2(0.2f, 0.12f) * u,
                      glm::vec2(0.02f, 0.02f) * u, glm::vec2(0, -0.1f) * u);
      pen.material(k.hair);
      pen.box(V(0, 3.4f, 0.24f), V(0.5f, 0.08f, 0.06f));  // fringe under the hood
      break;
    case Headwear::Hat: {
      pen.material(k.primary);
      pen.frustum(V(0, 3.42f, 0), V(0, 3.47f, 0), 0.62f * u, 0.6f * u, 10);
      pen.frustum(V(0, 3.46f, 0), V(0, 3.86f, -0.04f), 0.34f * u, 0.2f * u, 8);
      // The tip closes to radius 0 and leans back to z = -0.2. Its top at 4.02 makes this the
      // tallest headwear, which counts against the 4.2 limit in the asset table.
      pen.frustum(V(0, 3.86f, -0.04f), V(0, 4.02f, -0.2f), 0.2f * u, 0.0f, 8);
      pen.material(k.accent);
      pen.frustum(V(0, 3.47f, 0), V(0, 3.55f, 0), 0.345f * u, 0.335f * u, 8, false);
      break;
    }
    default:
      break;
  }

  // Arms.
  for (int side = 0; side < 2; ++side) {
    // Walks the enum by offset, so shoulder, elbow and hand must stay adjacent in J on both sides.
    // sx is +1 on the left and -1 on the right, to mirror offsets in x.
    const int up = side == 0 ? UpperArmL : UpperArmR;
    const int lo = up + 1, hand = up + 2;
    const float sx = side == 0 ? 1.0f : -1.0f;
    pen.joint(up).material(l.robe ? k.primary : (knight ? k.metal : k.primary));
    // Starts 0.06 above the shoulder joint, inside the torso, so the arm stays joined to the body
    // when it swings.
    pen.frustum(f[up] + V(0, 0.06f, 0), f[lo], 0.105f * u * limb, 0.09f * u * limb, 6);
    if (knight) {
      pen.material(k.metal);
      pen.sphere(f[up] + V(0.05f * sx, 0.02f, 0), V(0.18f, 0.15f, 0.18f) * shoulders, 6, 4);
    }
    pen.joint(lo).material(l.robe ? k.primary : (knight ? k.metal : k.skin));
    if (l.robe) {
      // A sleeve flares from 0.095 to 0.15 at the wrist and needs no cuff; the other arms taper to
      // 0.075 and get one.
      pen.frustum(f[lo], f[hand] + V(0, 0.02f, 0), 0.095f * u * limb, 0.15f * u * limb, 6);
    } else {
      pen.frustum(f[lo], f[hand], 0.09f * u * limb, 0.075f * u * limb, 6);
      pen.material(knight ? k.trim : k.leather);
      pen.frustum(f[hand] + V(0, 0.22f, 0), f[hand] + V(0, 0.02f, 0), 0.095f * u * limb,
                  0.09f * u * limb, 6);  // cuff or bracer
    }
    pen.joint(hand).material(knight ? k.leather : k.skin);
    pen.box(f[hand] + V(0, -0.1f, 0.01f), V(0.1f, 0.2f, 0.15f) * limb);
    // The minus sign puts the thumb on the side towards the body for both hands.
    pen.box(f[hand] + V(-0.03f * sx, -0.08f, 0.1f), V(0.05f, 0.1f, 0.06f) * limb);  // thumb
  }

  // Legs.
  for (int side = 0; side < 2; ++side) {
    const int up = side == 0 ? UpperLegL : UpperLegR;
    const int lo = up + 1, foot = up + 2, toes = up + 3;
    pen.joint(up).material(k.pants);
    pen.frustum(f[up] + V(0, 0.06f, 0), f[lo], 0.15f * u * limb, 0.115f * u * limb, 6);
    pen.joint(lo).material(k.boots);
    pen.frustum(f[lo], f[foot], 0.115f * u * limb, 0.09f * u * limb, 6);
    pen.material(rogue ? k.secondary : (knight ? k.metal : k.boots));
    // Covers the knee from 0.05 above the joint to 0.25 below it, wider than both leg parts, which
    // hides the bend.
    pen.frustum(f[lo] + V(0, 0.05f, 0), f[lo] + V(0, -0.25f, 0), 0.13f * u * limb,
                0.12f * u * limb, 6, true);  // knee guard or boot cuff
    pen.joint(foot).material(k.boots);
    // Only x and z come from the joint. The base is fixed at y = 0, so the soles rest on the
    // ground at any height; the table lets a character reach no more than 0.03 below it.
    pen.tapered_box(glm::vec3(f[foot].x, 0.0f, f[foot].z + 0.06f * u), 0.26f * u,
                    glm::vec2(0.2f, 0.4f) * u * limb, glm::vec2(0.17f, 0.24f) * u * limb);
    pen.joint(toes).material(k.boots);
    pen.tapered_box(glm::vec3(f[toes].x, 0.0f, f[toes].z + 0.02f * u), 0.13f * u,
                    glm::vec2(0.2f, 0.16f) * u * limb, glm::vec2(0.17f, 0.1f) * u * limb);
  }
}

// Props: the game hides or removes these ("Sword", "Shield", "Icosphere"); minions keep them.
void build_props(Model& m, const Look& l, const Mats& k, int joint_node[kJoints], int slot_r) {
  // Each prop is a mesh of its own on a named node, not part of the skinned body. It follows its
  // joint through the node tree, and so can be found and hidden by name.
  const float u = l.height / 3.6f;
  if (l.prop_sword) {
    Mesh sword;
    sword.name = "Sword";
    Pen pen(sword);
    // Not multiplied by u, unlike the shield and orb, because the hand socket's own scale enlarges
    // it. The blade tip at 0.97 ends up 1.94 units from the socket at a scale of 2.0. The length
    // runs along +y, the way the socket points out of the fist.
    pen.material(k.leather).frustum({0, -0.11f, 0}, {0, 0.16f, 0}, 0.028f, 0.026f, 6);
    pen.material(k.trim).sphere({0, -0.125f, 0}, glm::vec3(0.04f), 6, 4);
    pen.box({0, 0.18f, 0}, {0.3f, 0.045f, 0.07f});
    pen.material(k.blade).extrude({{-0.045f, 0.2f}, {0.045f, 0.2f}, {0.045f, 0.86f}, {0.0f, 0.97f},
                                   {-0.045f, 0.86f}},
                                  0.022f);
    const int n = m.add_node("Sword", slot_r);
    m.attach_mesh(n, std::move(sword));
  }
  if (l.prop_shield) {
    Mesh shield;
    shield.name = "Shield";
    Pen pen(shield);
    const bool round = l.cls != Class::Knight;
    const float r = (round ? 0.34f : 0.44f) * u;
    // The disc's axis is x, so its face looks away from the body on the left arm. Six sides give
    // the knight a hexagonal shield; the others use eight and a smaller radius.
    pen.material(k.metal).frustum({0, 0, 0}, {0.05f * u, 0, 0}, r * 1.04f, r * 1.04f, round ? 8 : 6);
    pen.material(round ? k.leather : k.accent)
        .frustum({0.05f * u, 0, 0}, {0.08f * u, 0, 0}, r * 0.92f, r * 0.9f, round ? 8 : 6);
    pen.material(k.trim).sphere({0.09f * u, 0, 0}, glm::vec3(0.08f * u), 6, 4);
    // The shield is strapped to the outside of the left forearm.
    const int n = m.add_node("Shield", joint_node[LowerArmL], glm::vec3(0.1f, -0.24f, 0.02f) * u);
    m.attach_mesh(n, std::move(shield));
  }
  if (l.prop_orb) {
    Mesh orb;
    orb.name = "Icosphere";
    Pen pen(orb);
    pen.material(k.glow).ico(glm::vec3(0), glm::vec3(0.075f * u), 1, 0.0f, 7);
    const int n = m.add_node("Icosphere", joint_node[Hips], glm::vec3(0.3f, 0.08f, 0.2f) * u);
    m.attach_mesh(n, std::move(orb));
  }
}

// ---- Animation -------------------------------------------------------------------------------

struct Pose {
  // Radians, relative to the bind pose, so all zeros is the bind pose. Negative x swings an arm or
  // thigh forward, positive x bends a knee back or leans the spine forward, and positive z lifts
  // the left arm outward; the right arm needs the opposite z.
  std::array<glm::vec3, kJoints> r{};  // euler angles per joint
  // As a fraction, the same clip suits any size: -0.035 lowers a 3.6 unit figure by 0.126.
  glm::vec3 hips{0.0f};                // offset of the hips, in units of the height
};

// Blends the angles one by one rather than as quaternions, so a big swing follows the written
// values: halfway from -0.55 to -2.85 is -1.7, up through the front.
Pose lerp(const Pose& a, const Pose& b, float t) {
  Pose p;
  for (int j = 0; j < kJoints; ++j) p.r[j] = glm::mix(a.r[j], b.r[j], t);
  p.hips = glm::mix(a.hips, b.hips, t);
  return p;
}

float tau(float p) { return 2.0f * kPi * p; }

// Every term repeats after p = 1, so the loop has no jump. The attacks take idle(0) as their start
// and end pose, so editing this pose changes them too.
Pose idle(float p) {  // p in 0..1 over the clip
  Pose o;
  const float b = std::sin(tau(p));
  o.r[Spine].x = 0.02f + 0.015f * b;
  o.r[Chest].x = 0.02f * b;
  o.r[Head].x = -0.02f * b;
  o.r[Head].y = 0.06f * std::sin(tau(p) + 0.6f);
  o.r[UpperArmL] = {0.02f, 0.0f, 0.1f + 0.02f * b};
  o.r[UpperArmR] = {0.02f, 0.0f, -0.1f - 0.02f * b};
  o.r[LowerArmL].x = -0.18f - 0.03f * b;
  o.r[LowerArmR].x = -0.22f - 0.03f * b;
  o.r[UpperLegL] = {-0.04f, 0.0f, 0.03f};
  o.r[UpperLegR] = {-0.04f, 0.0f, -0.03f};
  // The slight knee bend is cancelled by thigh and foot, -0.04 + 0.08 - 0.04 = 0, which keeps the
  // soles level.
  o.r[LowerLegL].x = 0.08f;
  o.r[LowerLegR].x = 0.08f;
  o.r[FootL].x = -0.04f;
  o.r[FootR].x = -0.04f;
  o.hips.y = -0.004f - 0.003f * (1.0f - std::cos(tau(p))) * 0.5f;
  return o;
}

// One full cycle of two steps, shared by walk and run. Half a cycle later s and c change sign,
// which gives the right side exactly what the left had. At p = 0.25 the left leg is furthest
// forward and the right furthest back.
Pose stride(float p, float legs, float knees, float arms, float elbows, float lean, float bob) {
  Pose o;
  const float s = std::sin(tau(p)), c = std::cos(tau(p));
  o.r[UpperLegL].x = -legs * s;
  o.r[UpperLegR].x = legs * s;
  // c is positive while the left leg travels forward, so the knee folds only on the swing and the
  // foot clears the ground. For walk it peaks at 0.12 + 0.7 = 0.82 as the legs pass; the 0.12
  // keeps the knee from locking straight.
  o.r[LowerLegL].x = 0.12f + knees * std::max(0.0f, c);
  o.r[LowerLegR].x = 0.12f + knees * std::max(0.0f, -c);
  o.r[FootL].x = 0.25f * legs * s - 0.1f * std::max(0.0f, c);
  o.r[FootR].x = -0.25f * legs * s - 0.1f * std::max(0.0f, -c);
  o.r[ToesL].x = -0.2f * std::max(0.0f, -s);
  o.r[ToesR].x = -0.2f * std::max(0.0f, s);
  // Arms swing against the leg on the same side: at s = 1 the left leg is forward and the left arm
  // back.
  o.r[UpperArmL] = {arms * s, 0.0f, 0.08f};
  o.r[UpperArmR] = {-arms * s, 0.0f, -0.08f};
  o.r[LowerArmL].x = -elbows - 0.15f * std::max(0.0f, -s);
  o.r[LowerArmR].x = -elbows - 0.15f * std::max(0.0f, s);
  o.r[Spine].x = lean;
  o.r[Hips].y = 0.12f * s;
  // The chest inherits the hips' turn, so -0.16 against 0.12 leaves it turned 0.04 the other way.
  o.r[Chest].y = -0.16f * s;
  o.r[Head].x = -lean * 0.6f;
  // Twice the frequency, one dip per step. It is 0 when the legs pass and -bob when they are
  // furthest apart, so the hips never rise above bind height.
  o.hips.y = -bob * 0.5f + bob * 0.5f * std::cos(tau(2.0f * p));
  return o;
}

Pose walk(float p) { return stride(p, 0.5f, 0.7f, 0.42f, 0.25f, 0.06f, 0.012f); }
Pose run(float p) { return stride(p, 0.85f, 1.35f, 0.75f, 1.25f, 0.24f, 0.03f); }

// A held airborne pose, one knee higher than the other, with a small sway that returns to its
// start at p = 1.
Pose jump(float p) {
  Pose o;
  const float s = std::sin(tau(p));
  o.r[UpperLegL].x = -0.75f - 0.05f * s;
  o.r[LowerLegL].x = 1.15f + 0.05f * s;
  o.r[UpperLegR].x = -0.25f + 0.05f * s;
  o.r[LowerLegR].x = 0.65f - 0.05f * s;
  o.r[FootL].x = 0.2f;
  o.r[FootR].x = 0.25f;
  o.r[UpperArmL] = {-0.3f, 0.0f, 1.15f + 0.08f * s};
  o.r[UpperArmR] = {-0.3f, 0.0f, -1.15f - 0.08f * s};
  o.r[LowerArmL].x = -0.45f;
  o.r[LowerArmR].x = -0.45f;
  o.r[Spine].x = 0.08f;
  o.r[Head].x = -0.1f;
  return o;
}

// A one-shot attack: key poses at times, eased between, ending back in the idle pose.
struct Key {
  float time;
  Pose pose;
};

// Needs at least one key and times in ascending order. Times outside the range hold the first or
// last pose.
Pose keyed(const std::vector<Key>& keys, float t) {
  if (t <= keys.front().time) return keys.front().pose;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    if (t <= keys[i + 1].time) {
      // t is past key i and not past key i + 1 here, so the divisor is above zero even if two keys
      // share a time.
      float k = (t - keys[i].time) / (keys[i + 1].time - keys[i].time);
      // Smoothstep: movement starts and stops gently at each key. A quarter of the way, k = 0.25
      // becomes 0.156; halfway stays 0.5.
      k = k * k * (3.0f - 2.0f * k);
      return lerp(keys[i].pose, keys[i + 1].pose, k);
    }
  }
  return keys.back().pose;
}

std::vector<Key> chop_2h() {
  Pose ready = idle(0.0f);
  Pose grip = ready;  // both hands together in front
  grip.r[UpperArmL] = {-0.55f, 0.0f, -0.3f};
  grip.r[UpperArmR] = {-0.55f, 0.0f, 0.3f};
  grip.r[LowerArmL].x = -0.7f;
  grip.r[LowerArmR].x = -0.7f;
  // Poses are copies with changes, so anything not set is inherited. strike copies grip rather
  // than wind, which keeps the backward lean of the wind-up out of it.
  Pose wind = grip;
  wind.r[UpperArmL] = {-2.85f, 0.0f, -0.25f};
  wind.r[UpperArmR] = {-2.85f, 0.0f, 0.25f};
  wind.r[LowerArmL].x = -0.6f;
  wind.r[LowerArmR].x = -0.6f;
  wind.r[Spine].x = -0.18f;
  wind.r[Chest].x = -0.12f;
  wind.r[Head].x = 0.1f;
  Pose strike = grip;
  strike.r[UpperArmL] = {-0.45f, 0.0f, -0.3f};
  strike.r[UpperArmR] = {-0.45f, 0.0f, 0.3f};
  strike.r[LowerArmL].x = -0.15f;
  strike.r[LowerArmR].x = -0.15f;
  strike.r[Spine].x = 0.32f;
  strike.r[Chest].x = 0.16f;
  strike.r[Head].x = -0.2f;
  strike.r[UpperLegL].x = -0.35f;
  strike.r[LowerLegL].x = 0.55f;
  strike.r[UpperLegR].x = -0.15f;
  strike.r[LowerLegR].x = 0.45f;
  strike.r[FootL].x = -0.15f;
  strike.r[FootR].x = -0.25f;
  strike.hips.y = -0.035f;
  // The swing itself takes 0.16 s, from 0.4 to 0.56. Repeating strike holds the blow for 0.22 s.
  // The last time must match the clip's length in clip_defs, or the return to ready is cut short
  // or ends early.
  return {{0.0f, ready}, {0.12f, grip}, {0.4f, wind}, {0.56f, strike}, {0.78f, strike},
          {1.1f, ready}};
}

std::vector<Key> slice_diagonal() {
  Pose ready = idle(0.0f);
  Pose wind = ready;
  // The wind-up turns the torso to the character's right with the sword arm out to the side; cut
  // reverses the yaw, and the arm's z goes from -0.75 to 0.55, across the body.
  wind.r[UpperArmR] = {-2.35f, 0.0f, -0.75f};
  wind.r[LowerArmR].x = -0.95f;
  wind.r[UpperArmL] = {-0.6f, 0.0f, 0.25f};
  wind.r[LowerArmL].x = -0.8f;
  wind.r[Chest].y = -0.45f;
  wind.r[Spine].y = -0.15f;
  wind.r[Spine].x = -0.05f;
  Pose cut = ready;
  cut.r[UpperArmR] = {-0.7f, 0.0f, 0.55f};
  cut.r[LowerArmR].x = -0.25f;
  cut.r[UpperArmL] = {0.25f, 0.0f, 0.3f};
  cut.r[LowerArmL].x = -0.5f;
  cut.r[Chest].y = 0.5f;
  cut.r[Spine].y = 0.15f;
  cut.r[Spine].x = 0.2f;
  cut.r[UpperLegL].x = -0.3f;
  cut.r[LowerLegL].x = 0.4f;
  cut.r[UpperLegR].x = 0.15f;
  cut.r[LowerLegR].x = 0.25f;
  cut.hips.y = -0.02f;
  return {{0.0f, ready}, {0.3f, wind}, {0.46f, cut}, {0.66f, cut}, {1.0f, ready}};
}

std::vector<Key> chop_1h() {
  Pose ready = idle(0.0f);
  Pose wind = ready;
  // Mostly an overhead swing in x, with far less torso twist than the diagonal slice. The left arm
  // moves back during the cut as a counterweight.
  wind.r[UpperArmR] = {-2.8f, 0.0f, -0.15f};
  wind.r[LowerArmR].x = -1.2f;
  wind.r[UpperArmL] = {-0.45f, 0.0f, 0.2f};
  wind.r[LowerArmL].x = -0.7f;
  wind.r[Spine].x = -0.1f;
  wind.r[Chest].y = -0.2f;
  Pose cut = ready;
  cut.r[UpperArmR] = {-0.45f, 0.0f, 0.1f};
  cut.r[LowerArmR].x = -0.1f;
  cut.r[UpperArmL] = {0.2f, 0.0f, 0.2f};
  cut.r[LowerArmL].x = -0.5f;
  cut.r[Spine].x = 0.26f;
  cut.r[Chest].y = 0.12f;
  cut.r[UpperLegL].x = -0.3f;
  cut.r[LowerLegL].x = 0.45f;
  cut.hips.y = -0.025f;
  return {{0.0f, ready}, {0.3f, wind}, {0.47f, cut}, {0.68f, cut}, {1.0f, ready}};
}

struct ClipDef {
  const char* name;
  float length;
  // Sampling rate for baking the pose function into keyframes; it does not alter the clip's speed.
  float fps;
  bool loop;
  std::function<Pose(float t)> pose;  // t in seconds
};

std::vector<ClipDef> clip_defs() {
  // Turns seconds into the 0..1 phase the cycle functions expect. The length passed here repeats
  // the one in the table row, and both must change together.
  auto looped = [](Pose (*f)(float), float length) {
    return [f, length](float t) { return f(std::fmod(t / length, 1.0f)); };
  };
  // The closure holds its own copy of the keys, so they outlive the call that built them.
  auto once = [](std::vector<Key> keys) { return [keys](float t) { return keyed(keys, t); }; };
  return {
      {"Idle", 2.4f, 12.0f, true, looped(idle, 2.4f)},
      {"Walking_A", 1.0f, 20.0f, true, looped(walk, 1.0f)},
      {"Running_A", 0.66f, 24.0f, true, looped(run, 0.66f)},
      {"Jump_Idle", 1.0f, 12.0f, true, looped(jump, 1.0f)},
      {"2H_Melee_Attack_Chop", 1.1f, 24.0f, false, once(chop_2h())},
      {"1H_Melee_Attack_Slice_Diagonal", 1.0f, 24.0f, false, once(slice_diagonal())},
      {"1H_Melee_Attack_Chop", 1.0f, 24.0f, false, once(chop_1h())},
  };
}

void add_clips(Model& m, const Frame& f, const int joint_node[kJoints], float height) {
  for (const ClipDef& def : clip_defs()) {
    Clip clip;
    clip.name = def.name;
    // Rounded, plus one for the closing sample. Running_A: 0.66 * 24 = 15.84 gives 16 intervals
    // and 17 samples, spaced 0.66 / 16 s so that the last falls exactly on the clip's end. length
    // * fps must round to at least 1, since the time is divided by samples - 1.
    const int samples = static_cast<int>(std::round(def.length * def.fps)) + 1;
    // One rotation channel per joint. Only the hips also get translation; the other joints keep
    // the offsets set on their nodes.
    std::vector<Channel> rot(kJoints);
    Channel hips_t;
    hips_t.node = joint_node[Hips];
    hips_t.path = Channel::Path::Translation;
    for (int j = 0; j < kJoints; ++j) {
      rot[j].node = joint_node[j];
      rot[j].path = Channel::Path::Rotation;
    }
    for (int i = 0; i < samples; ++i) {
      // The last sample of a loop repeats the first exactly, so the loop closes.
      const float t = def.length * i / (samples - 1);
      const Pose p = def.pose(def.loop && i == samples - 1 ? 0.0f : t);
      for (int j = 0; j < kJoints; ++j) {
        glm::quat q = euler(p.r[j].x, p.r[j].y, p.r[j].z);
        if (!rot[j].values.empty()) {
          const glm::vec4& prev = rot[j].values.back();
          // q and -q are the same rotation, but interpolating between opposite signs takes the
          // long way round. A negative dot product with the previous sample flips the new one.
          if (prev.x * q.x + prev.y * q.y + prev.z * q.z + prev.w * q.w < 0.0f) q = -q;
        }
        rot[j].times.push_back(t);
        rot[j].values.push_back(glm::vec4(q.x, q.y, q.z, q.w));
      }
      hips_t.times.push_back(t);
      // An animated translation replaces the node's own, so the bind position is included. With a
      // height of 3.6 and an offset of -0.035 the hips go to 1.80 - 0.126 = 1.674.
      hips_t.values.push_back(glm::vec4(f[Hips] + p.hips * height, 0.0f));
    }
    clip.channels.push_back(hips_t);
    for (auto& c : rot) clip.channels.push_back(std::move(c));
    m.clips.push_back(std::move(clip));
  }
}

}  // namespace

// Builds in dependency order: the look sizes the skeleton, the skeleton places the nodes and the
// body's shapes, and the node ids then anchor the props and the clips' channels.
Model build_character(const std::string& id) {
  const Look look = look_for(id);
  const Frame f = skeleton(look);
  Model m;
  m.name = id;
  // The skeleton and the skinned body are the scene's two roots: a skinned mesh ignores the
  // transforms above it, so it is kept where nothing is above it.
  const int armature = m.add_node("Armature", -1);
  int joint_node[kJoints];
  for (int j = 0; j < kJoints; ++j) {
    const int parent = kParent[j] < 0 ? armature : joint_node[kParent[j]];
    // Bind rotations are all identity, so a local offset is a plain difference. The male left
    // elbow at height 3.6: (0.49, 2.20, 0) - (0.42, 2.72, 0) = (0.07, -0.52, 0).
    const glm::vec3 local = kParent[j] < 0 ? f[j] : f[j] - f[kParent[j]];
    joint_node[j] = m.add_node(kJointNames[j], parent, local);
    // Pushed in J order, so a joint's place in the skin equals the J value the pen was given.
    m.joints.push_back(joint_node[j]);
  }
  // Hand sockets: +y points out of the fist, +x toward the ground side of the grip. Their scale makes
  // props built in metres read at their size once the player scales the character down.
  const float u = look.height / 3.6f;
  const float socket_scale = look.female ? 2.5f : 2.0f;
  // The grip tilts the held tool 40 degrees up from straight ahead, a ready stance.
  const glm::quat socket_rot =
      glm::angleAxis(-0.7f, glm::vec3(1, 0, 0)) *
      glm::quat_cast(glm::mat3(glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0)));
  // The matrix columns send the socket's +y to model +z, straight ahead; the tilt then raises it
  // to about (0, 0.64, 0.76). The socket lies 0.12 below the wrist, inside the fist.
  const int slot_r = m.add_node("handslot.r", joint_node[HandR], glm::vec3(0, -0.12f, 0.02f) * u,
                                socket_rot, glm::vec3(socket_scale));
  m.add_node("handslot.l", joint_node[HandL], glm::vec3(0, -0.12f, 0.02f) * u, socket_rot,
             glm::vec3(socket_scale));

  const Mats mats = make_materials(m, look);
  Mesh body;
  body.name = "Body";
  body.skinned = true;
  Pen pen(body);
  build_body(pen, look, f, mats);
  const int body_node = m.add_node("Body", -1);
  // The mesh is moved away here, so all drawing through pen has to be finished before this.
  m.attach_mesh(body_node, std::move(body));
  build_props(m, look, mats, joint_node, slot_r);
  add_clips(m, f, joint_node, look.height);
  return m;
}

}  // namespace assetgen

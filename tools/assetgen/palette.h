/*
 * Holds colours as packed 0xRRGGBB integers, with red in bits 16 to 23, green in bits 8 to 15 and
 * blue in the low byte. There is no alpha, so code that needs one has to supply it. For example,
 * 0xe9ca80 unpacks to red 233, green 202 and blue 128. Being constexpr at namespace scope, the
 * constants have internal linkage, so several sources can include the header without link clashes.
 * kCream and kBone hold the same value but are separate constants: changing one leaves the other
 * as it was.
 */
#pragma once
// The one palette every generated model, texture and portrait draws from.
#include <cstdint>

namespace assetgen::palette {

// Skin and hair
constexpr uint32_t kSkinLight = 0xf1c7a1, kSkinWarm = 0xd9a077, kSkinDeep = 0x9a6442;
constexpr uint32_t kHairBlond = 0xe6c065, kHairAuburn = 0xa8482c, kHairDark = 0x3b2a22,
                   kHairWhite = 0xe4e1da, kHairBrown = 0x6e4527;

// Cloth
constexpr uint32_t kRoyalBlue = 0x3464a8, kDeepBlue = 0x24406e, kForest = 0x3e7046,
                   kMoss = 0x6c8c45, kPlum = 0x6a3f8e, kTeal = 0x2b8c88, kCream = 0xe8dcc0,
                   kCrimson = 0xb8383b, kOchre = 0xc99535;

// Materials
constexpr uint32_t kSteel = 0xaebdc8, kIron = 0x6f7780, kGoldTrim = 0xe9ca80,
                   kLeather = 0x7b4f30, kDarkLeather = 0x4c3222, kWood = 0x8b5f3a,
                   kBark = 0x6b4a31, kLightWood = 0xc7a06a, kStone = 0x8c8e88,
                   kDarkStone = 0x5f625f, kSand = 0xcbbd8e, kEye = 0x1f2430;

// Foliage
constexpr uint32_t kLeafDark = 0x2f6b3f, kLeafMid = 0x3c955a, kLeafLight = 0x7cc46b,
                   kPalmDark = 0x2e7a3c, kPalmLight = 0x8fcf5a, kPineDark = 0x1f4f3a,
                   kPineLight = 0x4f8a55, kGrass = 0x5c9a45, kHerb = 0x68844b;

// Gems and fruit
constexpr uint32_t kGold = 0xffd44d, kDiamond = 0x7ceaff, kRuby = 0xff586b,
                   kSapphire = 0x6094ff, kJade = 0x49e28a, kApple = 0xd8402f,
                   kBerry = 0x5a4ab8, kFlowerPink = 0xf08fb0, kFlowerYellow = 0xf5d54a,
                   kFlowerWhite = 0xf3f0e6, kFlowerBlue = 0x7fa6f0;

// Creatures
constexpr uint32_t kEmber = 0xd9612e, kEmberDark = 0x7a2d1c, kEmberBelly = 0xf0c08a,
                   kThornGreen = 0x6f8a4a, kThornShell = 0x4d5e34, kCobalt = 0x3a5fb8,
                   kCobaltShell = 0x223a78, kCobaltGlow = 0x29cce3, kBone = 0xe8dcc0,
                   kWolfGrey = 0x4a4d55, kWolfDark = 0x2c2e34, kWolfLight = 0x8a8c92,
                   kEyeGlow = 0xff4a2a, kClaw = 0x2a2420;

}  // namespace assetgen::palette

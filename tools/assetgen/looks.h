/*
 * Maps a character id to a plain description of body, clothes, colours and carried props. look_for
 * starts from a Look whose member defaults already form a complete character, then the id's branch
 * overwrites fields on top of them. A default changed in the struct therefore reaches every branch
 * that leaves that field alone. An id with no branch throws, so a misspelt one can't pass as the
 * default character.
 */
#pragma once
// What each character wears and in which colours; the models and the portraits share it.
#include "palette.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace assetgen {

namespace pal = palette;

enum class Class { Knight, Rogue, Mage };
enum class Hair { Short, Braid, Ponytail, Long, None };
enum class Headwear { None, Helmet, Circlet, Hood, Hat };

struct Look {
  std::string name;
  Class cls = Class::Knight;
  bool female = false;
  float height = 3.6f;
  uint32_t skin = pal::kSkinLight, hair = pal::kHairBrown, primary = pal::kRoyalBlue,
           secondary = pal::kCream, trim = pal::kGoldTrim, pants = pal::kDeepBlue,
           boots = pal::kDarkLeather, accent = pal::kCrimson;
  Hair hair_style = Hair::Short;
  Headwear headwear = Headwear::None;
  bool beard = false;
  bool cape = false;
  bool robe = false;
  // Props are present unless a look opts out; only "Knight" does, and only for the orb.
  bool prop_sword = true, prop_shield = true, prop_orb = true;
};

// The match is exact and case-sensitive: "Knight" finds a look, "knight" throws.
inline Look look_for(const std::string& id) {
  Look l;
  l.name = id;
  // Class, primary, pants and accent repeat the defaults here, which pins them if the defaults
  // change; skin, hair, secondary, trim and boots are still inherited.
  if (id == "male_vanguard") {
    l.cls = Class::Knight;
    l.headwear = Headwear::Helmet;
    l.cape = true;
    l.primary = pal::kRoyalBlue;
    l.pants = pal::kDeepBlue;
    l.accent = pal::kCrimson;
  } else if (id == "male_wayfinder") {
    l.cls = Class::Rogue;
    l.headwear = Headwear::Hood;
    l.skin = pal::kSkinWarm;
    l.hair = pal::kHairDark;
    l.primary = pal::kForest;
    l.secondary = pal::kLeather;
    l.pants = pal::kDarkLeather;
    l.boots = pal::kLeather;
    l.trim = pal::kOchre;
    l.accent = pal::kMoss;
  } else if (id == "male_arcanist") {
    l.cls = Class::Mage;
    l.headwear = Headwear::Hat;
    l.robe = true;
    l.beard = true;
    l.hair = pal::kHairWhite;
    l.primary = pal::kPlum;
    l.secondary = pal::kDeepBlue;
    l.pants = pal::kDeepBlue;
    l.accent = pal::kGoldTrim;
  } else if (id == "female_dawnwarden") {
    l.cls = Class::Knight;
    l.female = true;
    l.headwear = Headwear::Circlet;
    l.hair_style = Hair::Braid;
    l.hair = pal::kHairBlond;
    l.primary = pal::kCream;
    l.secondary = pal::kGoldTrim;
    l.pants = pal::kRoyalBlue;
    l.accent = pal::kRoyalBlue;
    l.cape = true;
  } else if (id == "female_trailkeeper") {
    // Sets no headwear, so the default None leaves the ponytail uncovered.
    l.cls = Class::Rogue;
    l.female = true;
    l.hair_style = Hair::Ponytail;
    l.hair = pal::kHairAuburn;
    l.skin = pal::kSkinWarm;
    l.primary = pal::kTeal;
    l.secondary = pal::kLeather;
    l.pants = pal::kDarkLeather;
    l.boots = pal::kLeather;
    l.trim = pal::kOchre;
    l.accent = pal::kTeal;
  } else if (id == "female_runesinger") {
    l.cls = Class::Mage;
    l.female = true;
    l.robe = true;
    l.headwear = Headwear::Hat;
    l.hair_style = Hair::Long;
    l.hair = pal::kHairDark;
    l.skin = pal::kSkinDeep;
    l.primary = pal::kTeal;
    l.secondary = pal::kCream;
    l.pants = pal::kDeepBlue;
    l.accent = pal::kCobaltGlow;
  } else if (id == "Knight") {
    // The minions' and online avatars' body: plain armour so a role tint reads well.
    l.cls = Class::Knight;
    // The only look that departs from the default height of 3.6.
    l.height = 3.5f;
    l.headwear = Headwear::Helmet;
    l.primary = pal::kSteel;
    l.secondary = pal::kCream;
    l.pants = pal::kIron;
    l.accent = pal::kCream;
    l.prop_orb = false;
  } else {
    throw std::runtime_error("no character look for " + id);
  }
  return l;
}

}  // namespace assetgen

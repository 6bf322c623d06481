// The settings screen's profile: the preference file, the graphics quality, the
// character selectors and "APPLY & SAVE".
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/player.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "interface/player_settings.h"

namespace game {

using engine::Json;

namespace {

// Values of the wrong kind are converted before they are clamped: text for the
// name, character and quality, a number for sensitivity, a truth value for invert.
std::string as_text(const Json* v) {
  // An absent value, null, list or object gives empty text, which load_preferences treats as not
  // given.
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_number()) return v->dump();
  return {};
}

// No result means the caller leaves the current value alone. Text has to be a number as a whole:
// "1.5" gives 1.5, while "1.5x" gives nothing.
std::optional<double> as_number(const Json* v) {
  if (!v) return std::nullopt;
  double d = 0.0;
  if (v->is_number()) {
    d = v->get<double>();
  } else if (v->is_boolean()) {
    d = v->get<bool>() ? 1.0 : 0.0;
  } else if (v->is_string()) {
    const std::string s = v->get<std::string>();
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    // Empty text needs its own test, because strtod then stops at the start, which is also the
    // end, and would pass as 0.
    if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // This has to follow the text branch, since strtod also accepts "inf" and "nan".
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Any number but 0 counts as true. Text is matched exactly, so "True" or "yes" gives no result and
// the inversion stays as it was.
std::optional<bool> as_bool(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) {
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<bool>(d != 0.0) : std::nullopt;
  }
  if (v->is_string()) {
    const std::string s = v->get<std::string>();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
  }
  return std::nullopt;
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// An unknown identifier falls back to the first profile in the table, so callers get a usable
// reference without testing for null.
const CharacterProfile& profile_or_first(const std::string& id) {
  const CharacterProfile* p = Player::find_profile(id);
  return p ? *p : Player::CHARACTER_PROFILES[0];
}

}  // namespace

double PlayerSettings::snap_sensitivity(double value) {
  // NaN would pass through clamp unchanged, so values that are not finite are replaced first.
  if (!std::isfinite(value)) return 1.0;
  const double v = std::clamp(value, SENSITIVITY_MIN, SENSITIVITY_MAX);
  // Steps are counted from the minimum, not from zero: 1.26 lies 9.6 steps above 0.3, rounds to 10
  // steps and becomes 1.3.
  const double snapped = SENSITIVITY_MIN + std::round((v - SENSITIVITY_MIN) / SENSITIVITY_STEP) * SENSITIVITY_STEP;
  // Adding multiples of 0.1 can miss the one-decimal value by a hair, so the result is rounded to
  // tenths. That holds only while the step and both limits have one decimal.
  return std::clamp(std::round(snapped * 10.0) / 10.0, SENSITIVITY_MIN, SENSITIVITY_MAX);
}

// The limit counts code points, but substr counts bytes; utf8_offset converts between them. A name
// of 24 two-byte letters keeps all 48 bytes.
std::string PlayerSettings::cut_name(const std::string& name) {
  if (engine::text::utf8_length(name) <= static_cast<std::size_t>(NAME_LENGTH)) return name;
  return name.substr(0, engine::text::utf8_offset(name, NAME_LENGTH));
}

// The file ---------------------------------------------------------------------------------------------

void PlayerSettings::load_preferences(std::string_view path) {
  engine::PrefFile file;
  if (!file.load(path)) return;  // missing or unreadable: the defaults stand
  // The name, cut like a typed one; a blank one keeps the default.
  const std::string name = cut_name(trimmed(as_text(file.get_raw("profile", "name"))));
  if (!name.empty()) player_name = name;
  if (game && game->player) {
    const std::string character = as_text(file.get_raw("profile", "character"));
    if (!character.empty()) game->player->select_character(character);
  }
  // The controls pass their values to the player, as a hand on them would.
  if (auto s = as_number(file.get_raw("settings", "sensitivity"))) sensitivity_slider->set_value(snap_sensitivity(*s));
  if (auto inv = as_bool(file.get_raw("settings", "invert"))) invert_toggle->set_pressed(*inv);
  // A missing quality arrives as empty text and becomes "Balanced", so a file that loads sets the
  // quality in every case, unlike the values above.
  set_quality(as_text(file.get_raw("settings", "quality")));
}

// Character, sensitivity and inversion are read from the player, not from the controls, so a
// choice must reach the player before this call. Without a player the fixed defaults are written.
bool PlayerSettings::save_preferences(std::string_view path) {
  const Player* p = game ? game->player : nullptr;
  engine::PrefFile file;
  file.set_value("profile", "name", player_name);
  file.set_value("profile", "character", p ? p->character_name : std::string("male_vanguard"));
  file.set_value("settings", "sensitivity", p ? static_cast<double>(p->sensitivity) : 1.0);
  file.set_value("settings", "invert", p && p->invert_y);
  file.set_value("settings", "warnings", false);
  file.set_value("settings", "quality", quality);
  return static_cast<bool>(file.save(path));
}

// Quality ----------------------------------------------------------------------------------------------

void PlayerSettings::set_quality(const std::string& value) {
  // Just these two values are ever stored, so the comparisons below need no third case.
  quality = value == "Low" ? "Low" : "Balanced";
  // Without a running scene the choice is still stored and shown; only the lights are left alone.
  if (engine::SceneTree* t = tree(); t && t->current_scene()) {
    std::vector<engine::DirectionalLight3D*> lights;
    t->current_scene()->find_all(lights);
    for (engine::DirectionalLight3D* l : lights) l->shadow_enabled = quality != "Low";
  }
  // Row 0 is "Balanced" and row 1 is "Low"; the selector must be filled in that order. The null
  // test allows a call before the screen is built.
  if (graphics_selector) graphics_selector->select(quality == "Low" ? 1 : 0);
}

// The character ----------------------------------------------------------------------------------------

void PlayerSettings::_refresh_character_designs(const std::string& preferred_id) {
  std::string id = preferred_id;
  if (id.empty() && game && game->player) id = game->player->character_name;
  const CharacterProfile& profile = profile_or_first(id);
  // The gender has to be stored before the list is filled, because _selected_character_id and
  // select_design look up their row in the list for this gender.
  gender_shown_ = profile.gender;
  gender_selector->select(gender_shown_ == "Female" ? 1 : 0);
  const std::vector<std::string> ids = Player::character_ids(gender_shown_);
  design_selector->clear();
  int selected = 0;
  // Rows are added in the order of character_ids, so a row number is also an index into that list.
  // Sorting or skipping rows here would make the selectors name the wrong character.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    design_selector->add_item(profile_or_first(ids[i]).title);
    if (ids[i] == profile.id) selected = static_cast<int>(i);
  }
  if (!ids.empty()) design_selector->select(selected);
  const std::string shown = ids.empty() ? std::string(profile.id) : ids[static_cast<std::size_t>(selected)];
  portrait->texture = engine::load_texture("assets/ui/character_icons/" + shown + ".png");
  design_caption->set_text(gender_shown_ + " \u00b7 " + profile_or_first(shown).title +
                           " selected. Apply & Save to keep this choice.");
}

std::string PlayerSettings::_selected_character_id() const {
  const std::vector<std::string> ids = Player::character_ids(gender_shown_);
  if (ids.empty()) return "male_vanguard";
  // The clamp turns a selector with no valid row into the first or last design instead of reading
  // outside the list.
  const int i = std::clamp(design_selector->selected(), 0, static_cast<int>(ids.size()) - 1);
  return ids[static_cast<std::size_t>(i)];
}

// Changing gender always takes the first design of the new list. The player changes at once, but
// the file is written only through apply_profile.
void PlayerSettings::select_gender(int index) {
  const std::vector<std::string> ids = Player::character_ids(index == 1 ? "Female" : "Male");
  if (ids.empty() || !game || !game->player) return;
  game->player->select_character(ids.front());
  _refresh_character_designs(ids.front());
}

void PlayerSettings::select_design(int index) {
  const std::vector<std::string> ids = Player::character_ids(gender_shown_);
  // The refresh below clears and refills the selector, so the index is checked against the list
  // and not against the rows.
  if (index < 0 || index >= static_cast<int>(ids.size()) || !game || !game->player) return;
  game->player->select_character(ids[static_cast<std::size_t>(index)]);
  _refresh_character_designs(ids[static_cast<std::size_t>(index)]);
}

// "APPLY & SAVE" -------------------------------------------------------------------------------------

void PlayerSettings::apply_profile() {
  const std::string name = trimmed(name_field->text());
  // A blank name stops everything: neither the character nor the file is touched.
  if (name.empty()) {
    feedback->set_text(NAME_MISSING);
    return;
  }
  player_name = cut_name(name);
  // This comes before saving because save_preferences writes the player's current character_name.
  if (game && game->player) game->player->select_character(_selected_character_id());
  // When writing fails, the new name and character still hold for the running game.
  feedback->set_text(save_preferences() ? PROFILE_SAVED : PROFILE_FAILED);
  if (game && game->player) game->tell("Playing as " + player_name + " / " + game->player->character_name);
}

}  // namespace game

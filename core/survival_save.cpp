// The save document (write, load in its fixed order), the automatic saves on
// pause and close, and the quit and restart confirmations.
#include <algorithm>
#include <cmath>

#include "core/environment_art.h"
#include "core/enemy_levels.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/tree_chopping.h"
#include "interface/fantasy_ui.h"
#include "engine/io/document_limits.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/dialog.h"

namespace game {

namespace sd = save_document;
using engine::Json;

namespace {

constexpr const char* kNewAdventure = "New adventure. Gather precious gems in the cave and return to camp.";
constexpr const char* kInvalid = "Save file is invalid; current progress was kept.";
constexpr const char* kNoFolder = "Could not save: check folder access.";
constexpr const char* kNotFinished = "Could not finish saving.";
// A loaded place stands at least this far above the ground.
constexpr double kLoadGroundLift = 0.08;

// Runs `fn` on the controller if it still exists when the callback fires.
template <class F>
std::function<void()> while_alive(const Survival* s, F fn) {
  const engine::ObjectId id = s->id();
  return [id, fn] {
    if (auto* c = dynamic_cast<Survival*>(engine::object_db::get(id))) fn(*c);
  };
}

}  // namespace

// Writing -----------------------------------------------------------------------------

sd::ControllerKeys Survival::controller_keys() const {
  sd::ControllerKeys k;
  for (std::size_t i = 0; i < sd::INVENTORY_KEYS.size(); ++i) {
    auto it = inventory.find(sd::INVENTORY_KEYS[i]);
    k.inventory[i] = it == inventory.end() ? 0 : it->second;
  }
  for (std::size_t i = 0; i < sd::SKILLS.size(); ++i) {
    auto it = xp.find(sd::SKILLS[i]);
    k.xp[i] = it == xp.end() ? 0.0 : it->second;
  }
  auto rank = [&](const char* key, int def) {
    auto it = equipment.find(key);
    return it == equipment.end() ? def : it->second;
  };
  k.pickaxe = rank("pickaxe", 1);
  k.sword = rank("sword", 1);
  k.armor = rank("armor", 0);
  k.health = health;
  k.warmth = warmth;
  k.shelter = shelter_built;
  k.position = player ? player->position() : engine::Vec3(0.0f, 2.0f, 5.0f);
  k.animal_level = animal_level;
  for (const OreDeposit& d : deposits) k.deposits.push_back({d.remaining});
  for (const GatherSpot& g : gathers)
    k.gathers.push_back({g.collected || (g.node && !g.node->visible())});
  // The snapshot of the raptor's record; the controller's health copy is the authority.
  sd::VitalsSave v;
  v.hp = animal_health;
  v.max_hp = animal_state.max_hp.value_or(0.0);
  v.stamina = animal_state.stamina;
  v.retreat = animal_state.retreat;
  v.last_hit = animal_state.last_hit;
  v.reward_claimed = animal_state.reward_claimed;
  v.level = animal_state.level;
  k.animal_vitals = v;
  k.animal_health = animal_health;
  k.weather_time = weather_time;
  k.stamina = player ? player->stamina : 100.0;
  auto flag = [&](const char* key) {
    auto it = quest_mined.find(key);
    return it != quest_mined.end() && it->second;
  };
  k.quest_mined = {flag("gold"), flag("diamond"), flag("ruby"), false, false};
  k.boars_defeated = boars_defeated;
  k.chapter_complete = chapter_complete;
  for (const PlantedPine& p : planted_trees) {
    if (!p.node) continue;
    k.planted_trees.push_back({p.x, p.z, p.age, p.angle, p.node->get_meta<bool>("felled", false)});
  }
  return k;
}

Json Survival::build_document() const {
  Json doc = Json::object();
  doc["version"] = sd::VERSION;
  auto put = [&](std::string_view key) {
    if (SaveSection* s = section(key)) doc[std::string(key)] = s->export_state();
  };
  // The shop's section also carries the chop record, which belongs to the process.
  put("progression");
  for (const char* key : SECTION_RESTORE_ORDER) put(key);
  // Sections outside the fixed order (none today) still travel with the document.
  for (const auto& [key, c] : sections_)
    if (SaveSection* s = c.get(); s && !doc.contains(key)) doc[key] = s->export_state();
  sd::write_controller_keys(controller_keys(), doc);
  return doc;
}

bool Survival::save_game(bool feedback, std::string_view path) {
  if (feedback || path != SAVE_PATH || !tree()) return write_now(feedback, path);
  // An automatic save: one write at the end of the frame, whatever asked for it.
  if (!startup_loaded_ || !auto_save) return false;
  save_dirty_ = true;
  if (!flush_queued_) {
    flush_queued_ = true;
    tree()->call_deferred(while_alive(this, [](Survival& s) { s.flush_pending_save(); }));
  }
  return true;
}

void Survival::flush_pending_save() {
  flush_queued_ = false;
  if (!save_dirty_) return;
  save_dirty_ = false;
  // A confirmed restart turns auto-save off: nothing may write over the old game.
  if (auto_save) write_now(false, SAVE_PATH);
}

bool Survival::set_refused_file_aside() {
  if (!engine::file_exists(SAVE_PATH)) {
    refused_on_disk_ = false;
    return true;
  }
  const long stamp = static_cast<long>(engine::os().unix_time());
  std::string aside;
  for (int n = 0; n < 1000; ++n) {
    aside = "user://survival_save_v1.refused_";
    aside.append(std::to_string(stamp));
    if (n) aside.append("_").append(std::to_string(n));
    aside.append(".json");
    if (!engine::file_exists(aside)) break;
  }
  if (!engine::copy_file(SAVE_PATH, aside)) return false;
  refused_on_disk_ = false;
  return true;
}

bool Survival::write_now(bool feedback, std::string_view path) {
  const bool main_file = path == SAVE_PATH;
  if (main_file) {
    // Before the start-up's load the state is only start values: writing them
    // would replace the real save.
    if (!startup_loaded_) return false;
    save_dirty_ = false;
    // A document the load refused is kept under another name before it is replaced.
    if (refused_on_disk_ && !set_refused_file_aside()) {
      tell(kNoFolder);
      return false;
    }
  }
  const engine::Status st = engine::write_file_atomic(path, engine::write_json(build_document()));
  if (!st) {
    const bool access = st.code == engine::IoError::OpenFailed || st.code == engine::IoError::InvalidPath ||
                        st.code == engine::IoError::IsDirectory;
    tell(access ? kNoFolder : kNotFinished);
    return false;
  }
  if (main_file) ++save_writes_;
  if (feedback) tell("Progress saved locally.");
  return true;
}

// Loading ------------------------------------------------------------------------------

bool Survival::load_game(std::string_view path) {
  if (!engine::file_exists(path)) {
    tell(kNewAdventure);
    return false;
  }
  const bool main_file = path == SAVE_PATH;
  auto text = engine::read_file(path, engine::kSaveDocumentMaxBytes);
  sd::Parsed parsed;
  if (text) parsed = sd::parse(*text);
  if (!text || !parsed.ok()) {
    if (main_file) {
      // Kept under another name at once, so neither the next write nor a restart's
      // backup can leave its only copy in before_restart.json. A copy that fails
      // now is tried again before the file is next written over.
      load_refused = true;
      refused_on_disk_ = true;
      set_refused_file_aside();
    }
    tell(kInvalid);
    return false;
  }
  const Json& doc = parsed.document;
  const sd::ControllerKeys k = sd::read_controller_keys(doc);

  apply_controller_keys_before_progression(k);
  // 6. The shop first: later steps read the equipped sword, bought skills and chops.
  // The shop's restore also hands the saved chops to every choppable tree.
  if (SaveSection* s = section("progression")) s->restore(engine::read_object(doc, "progression"));
  apply_controller_keys_after_progression(k);

  // 17. Module sections in their fixed order; a missing one restores from empty.
  for (const char* key : SECTION_RESTORE_ORDER) {
    if (std::string_view(key) == "planted_trees") {
      restore_planted_trees(k.planted_trees);
      continue;
    }
    SaveSection* s = section(key);
    if (!s) continue;
    const Json* v = engine::find_key(doc, key);
    if (std::string_view(key) == "minions") {
      static const Json empty_list = Json::array();
      s->restore(v && v->is_array() ? *v : empty_list);
    } else {
      s->restore(engine::read_object(doc, key));
    }
  }
  if (main_file) {
    refused_on_disk_ = false;
    load_refused = false;
  }
  // A completed chapter shows its card once after every load.
  if (presentation) presentation->finish_shown = false;
  // 18.
  tell("Progress loaded.");
  return true;
}

void Survival::apply_controller_keys_before_progression(const sd::ControllerKeys& k) {
  // 3. Inventory; older documents' copper and iron become gold and diamond.
  for (std::size_t i = 0; i < sd::INVENTORY_KEYS.size(); ++i)
    if (k.inventory[i]) inventory[sd::INVENTORY_KEYS[i]] = static_cast<int>(*k.inventory[i]);
  auto add = [&](const char* kind, std::int64_t extra) {
    const std::int64_t sum = static_cast<std::int64_t>(inventory[kind]) + extra;
    inventory[kind] = static_cast<int>(std::min(sum, sd::MAX_COUNT));
  };
  add("gold", k.legacy_copper);
  add("diamond", k.legacy_iron);
  // 4.
  for (std::size_t i = 0; i < sd::SKILLS.size(); ++i) xp[sd::SKILLS[i]] = k.xp[i];
  // 5.
  if (k.pickaxe) equipment["pickaxe"] = *k.pickaxe;
  if (k.sword) equipment["sword"] = *k.sword;
  if (k.armor) equipment["armor"] = *k.armor;
}

void Survival::apply_controller_keys_after_progression(const sd::ControllerKeys& k) {
  // 7.
  health = k.health;
  warmth = k.warmth;
  shelter_built = k.shelter;
  if (shelter) shelter->set_visible(shelter_built);
  // 8. The player's place, never under the ground: a place saved below it would
  // otherwise fail the rock check and send the player back to the start.
  if (player) {
    if (k.position) player->set_position(*k.position);
    if (const EnvironmentArt* ground = terrain()) {
      engine::Vec3 at = player->position();
      const double floor = ground->height_at(at.x, at.z) + kLoadGroundLift;
      if (at.y < floor) {
        at.y = static_cast<float>(floor);
        player->set_position(at);
      }
    }
    player->velocity = engine::Vec3(0.0f);
    player->needs_rock_check = true;
  }
  // 9. Raptor, first pass.
  animal_level = k.animal_level;
  if (animal) {
    animal->set_position(animal_home);
    animal->show();
  }
  // 10. Deposits beyond the saved entries keep their state.
  for (std::size_t i = 0; i < std::min(deposits.size(), k.deposits.size()); ++i) {
    OreDeposit& d = deposits[i];
    d.remaining = k.deposits[i].remaining;
    d.timer = 0.0;
    if (d.node) d.node->set_visible(d.remaining > 0);
  }
  // 11.
  for (std::size_t i = 0; i < std::min(gathers.size(), k.gathers.size()); ++i) {
    GatherSpot& g = gathers[i];
    g.timer = 0.0;
    g.collected = k.gathers[i].collected;
    if (g.node) g.node->set_visible(!g.collected);
  }
  // 12.
  apply_raptor(k);
  // 13.
  weather_time = k.weather_time;
  if (player) player->stamina = static_cast<float>(k.stamina);
  _refresh_ui();
  // 14.
  chapter_complete = k.chapter_complete;
  boars_defeated = k.boars_defeated;
  // 15. Older names: copper was gold, iron was diamond; a gold flag also marks ruby.
  const sd::QuestFlags& q = k.quest_mined;
  quest_mined["gold"] = q.gold || q.copper || inventory["gold"] >= 1;
  quest_mined["diamond"] = q.diamond || q.iron || inventory["diamond"] >= 1;
  quest_mined["ruby"] = q.ruby || q.gold || inventory["ruby"] >= 1;
  // 16. The chapter card shows again on the next frame: the load cleared finish_shown.
}

void Survival::apply_raptor(const sd::ControllerKeys& k) {
  // The record is rebuilt from the level profile, then given the saved share of health.
  int level = k.animal_level;
  double share = 1.0;
  sd::VitalsSave v;
  if (k.animal_vitals) {
    v = *k.animal_vitals;
    level = v.level;
    const double saved_max = v.max_hp > 0.0 ? v.max_hp : 1.0;
    share = std::clamp(v.hp / saved_max, 0.0, 1.0);
  } else {
    share = std::clamp(k.animal_health / (60.0 + (level - 1) * 15.0), 0.0, 1.0);
  }
  level = std::clamp(level, enemy_levels::MIN_LEVEL, enemy_levels::MAX_LEVEL);
  EnemyState record;
  record.body = animal_state.body;
  record.label = animal_state.label;
  record.home = animal_home;
  record.name = "Ember Raptor";
  enemy_levels::apply(record, level, "raptor");
  record.hp = share * record.max_hp.value_or(0.0);
  if (k.animal_vitals) {
    record.stamina = std::clamp(v.stamina, 0.0, 100.0);
    record.retreat = v.retreat;
    record.last_hit = std::clamp(v.last_hit, 0.0, 3.0);
    record.reward_claimed = v.reward_claimed;
  }
  animal_state = record;
  animal_health = record.hp;
  animal_level = level;
  show_raptor(animal_health > 0.0);
}

// Operating-system notifications -----------------------------------------------------

void Survival::on_app_paused() {
  if (auto_save && startup_loaded_) write_now(false, SAVE_PATH);
}

void Survival::on_close_request() {
  if (auto_save && startup_loaded_) write_now(false, SAVE_PATH);
  tree()->quit(0);
}

// Quit and restart ---------------------------------------------------------------------

namespace {
void ask(Survival& s, const char* title, const char* text, const char* ok, std::function<void()> on_confirm) {
  ConfirmRequest r;
  r.title = title;
  r.text = text;
  r.ok_text = ok;
  r.on_confirm = std::move(on_confirm);
  if (s.confirm_hook) {
    s.confirm_hook(std::move(r));
  } else {
    s.show_confirmation(std::move(r));
  }
}
}  // namespace

void Survival::show_confirmation(ConfirmRequest r) {
  // Its own overlay, working while the tree is paused (the intro pauses it);
  // either answer removes the dialog with its layer.
  auto* layer = add<engine::ui::CanvasLayer>("ConfirmLayer", CONFIRM_LAYER);
  layer->set_process_mode(engine::Node::ProcessMode::Always);
  auto* dialog = layer->add<engine::ui::ConfirmationDialog>("ConfirmDialog");
  dialog->set_title(r.title);
  dialog->set_text(r.text);
  dialog->set_ok_button_text(r.ok_text);
  dialog->set_cancel_button_text(r.cancel_text);
  const engine::ObjectId layer_id = layer->id();
  auto finish = [layer_id](const std::function<void()>& then) {
    if (auto* l = engine::object_db::get(layer_id)) l->queue_free();
    if (then) then();
  };
  dialog->confirmed.connect(layer_id, [finish, f = r.on_confirm] { finish(f); });
  dialog->canceled.connect(layer_id, [finish, f = r.on_cancel] { finish(f); });
  dialog->popup_centered(r.size);
}

void Survival::request_quit() {
  ask(*this, "Exit game?", "Close Vellmora? Your progress will be saved.", "Exit", while_alive(this, [](Survival& s) {
        if (s.auto_save) s.write_now(false, SAVE_PATH);
        s.tree()->set_paused(false);
        s.tree()->quit(0);
      }));
}

void Survival::request_restart() {
  ask(*this, "Restart game?", "Start a new adventure? Your current progress will be backed up.", "Restart",
      while_alive(this, [](Survival& s) { s.confirm_restart(); }));
}

void Survival::confirm_restart() {
  // 1. Back up first; a failed copy changes nothing. A refused document is kept
  // aside too, or the next game's first save would leave it only in the backup.
  if ((refused_on_disk_ && !set_refused_file_aside()) ||
      (engine::file_exists(SAVE_PATH) && !engine::copy_file(SAVE_PATH, RESTART_BACKUP_PATH))) {
    tell("Could not back up your save. Restart cancelled.");
    return;
  }
  // 2. Nothing saves over the old document from here on.
  auto_save = false;
  save_dirty_ = false;
  engine::SceneTree* t = tree();
  t->set_paused(false);
  t->root()->set_meta("fresh_start", true);
  // The record of chopped trees outlives scenes; a new game starts without it.
  tree_chopping::clear();
  t->reload_current_scene();
}

}  // namespace game

/*
 * Brings the gameplay controller up and answers the small requests its modules share. Entering the
 * tree finds the player, builds the scenery, creates the first modules, loads the save into them
 * and only then creates the modules that read the loaded state; that order must hold. Modules are
 * recorded by the interfaces they implement, and level() and section() later reach them through
 * those records, which give null once the owning node is gone. The remaining helpers build simple
 * meshes, sparks and messages.
 */
#include "core/survival.h"
#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>

#include "core/player.h"
#include "core/tree_chopping_hook.h"
#include "core/world.h"
#include "interface/fantasy_ui.h"
#include "island/expeditions.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"

namespace game {

const engine::Vec3 Survival::camp{-4.0f, 0.0f, 8.0f};
const engine::Vec3 Survival::animal_home{8.0f, 0.8f, -10.0f};

// Until the island layer places its camp, the camp stands at the starter workbench.
engine::Vec3 IslandQueries::unified_camp_site() const { return Survival::camp; }

namespace {


}  // namespace

Survival::Survival() : engine::Node3D("Survival") {
  for (const char* k : save_document::INVENTORY_KEYS) inventory[k] = 0;
  inventory["medicine"] = 1;
  for (const char* s : save_document::SKILLS) xp[s] = 0.0;
  equipment = {{"pickaxe", 1}, {"sword", 1}, {"armor", 0}};
  quest_mined = {{"gold", false}, {"diamond", false}, {"ruby", false}};
}

Survival::~Survival() = default;

// Start-up -----------------------------------------------------------------------

void Survival::_enter_tree() {
  engine::SceneTree* t = tree();
  // 1. The player, from the main scene root.
  if (auto* w = dynamic_cast<World*>(parent())) player = dynamic_cast<Player*>(w->player);
  // 2. Debug builds started with --test-mode never save by themselves.
  const engine::OS& os = engine::os();
  // Both conditions must hold to switch saving off: a release build started with the argument
  // still loads and saves.
  auto_save = !(os.is_debug_build() && os.has_argument("--test-mode"));
  // 3..6. The controller's own scenery.
  build_deposits_and_gathers();
  build_raptor();
  build_shelter();
  build_held_item();
  // 7. Rows 1 to 20 (the rain and snow emitters between rows 2 and 3).
  create_restored_modules();
  // 8. A restart leaves this mark on the root; it is read once.
  engine::Node* root = t->root();
  const bool fresh_start = root->get_meta<bool>("fresh_start", false);
  root->remove_meta("fresh_start");
  // 9. Load, unless a restart or --test-mode says otherwise.
  if (auto_save && !fresh_start) load_game();
  // Set whether or not a file was loaded. modules_created() returns this flag, so it already
  // answers true while rows 21 to 26 are being set up.
  startup_loaded_ = true;
  // 10.
  _refresh_ui();
  // 11. From here on the controller answers the window's close request.
  t->set_auto_accept_quit(false);
  t->on_close_request(id(), [this] { on_close_request(); });
  t->on_app_paused(id(), [this] { on_app_paused(); });
  // 12. Rows 21 to 25 read the loaded state in their set-up.
  create_reader_modules();
  // 13. The intro, only when the game saves by itself.
  if (auto_save) create_intro(engine::file_exists(SAVE_PATH) && !fresh_start);

  set_physics_process(true);
  set_process_unhandled_input(true);
}

void Survival::_exit_tree() {
  // The next scene (the online world) may not answer the close request.
  if (tree()) tree()->set_auto_accept_quit(true);
}

void Survival::build_shelter() {
  shelter = add<engine::Node3D>("StarterShelter");
  shelter->set_position({4.0f, 0.0f, 8.0f});
  const engine::Color post = engine::Color::hex(0x6d5138);
  // A post is 2.8 m tall and centred at 1.4 m, so it runs from the ground to the roof's centre.
  // The 4.5 m roof reaches 2.25 m each way, just past the posts' outer faces at 2.09 m.
  for (float sx : {-2.0f, 2.0f})
    for (float sz : {-2.0f, 2.0f}) _piece(shelter, {sx, 1.4f, sz}, {0.18f, 2.8f, 0.18f}, post);
  _piece(shelter, {0.0f, 2.8f, 0.0f}, {4.5f, 0.25f, 4.5f}, engine::Color::hex(0x786b4c));
  shelter->hide();
}

void Survival::build_held_item() {
  // Without a World as parent there is no player, and item_mesh stays null.
  if (!player) return;
  item_mesh = player->add<engine::Node3D>("HeldItem");
  _piece(item_mesh, {0.0f, 0.0f, 0.0f}, {0.05f, 0.5f, 0.05f}, engine::Color::hex(0x6d5138));
  _piece(item_mesh, {0.0f, 0.25f, 0.0f}, {0.3f, 0.06f, 0.06f}, engine::Color::hex(0x8a8f96));
  item_mesh->hide();
}

// Module wiring ----------------------------------------------------------------------

void Survival::register_contracts(engine::Node* module) {
  if (auto* p = dynamic_cast<MenuPanel*>(module)) add_menu_panel(p, module->id());
  // A later module with the same key replaces the earlier one, and the three single contracts
  // below do the same. The id kept beside the pointer lets Contract::get() notice a freed module.
  if (auto* s = dynamic_cast<SaveSection*>(module)) sections_[std::string(s->save_key())] = {module->id(), s};
  if (auto* k = dynamic_cast<ProgressionSkills*>(module)) skills_ = {module->id(), k};
  if (auto* b = dynamic_cast<ProgressionBalance*>(module)) balance_ = {module->id(), b};
  if (auto* i = dynamic_cast<IslandQueries*>(module)) island_ = {module->id(), i};
}

void Survival::add_menu_panel(MenuPanel* panel, engine::ObjectId owner) {
  if (!panel) return;
  // A panel registered twice keeps its first owner and its place in the order in which the lock
  // asks.
  for (const auto& c : menu_panels_)
    if (c.iface == panel) return;
  menu_panels_.push_back({owner, panel});
}

void Survival::remove_menu_panel(MenuPanel* panel) {
  std::erase_if(menu_panels_, [&](const auto& c) { return c.iface == panel; });
}

engine::Node* Survival::make_overlay(int order) {
  return add<engine::ui::CanvasLayer>("Overlay" + std::to_string(order), order);
}

SaveSection* Survival::section(std::string_view key) const {
  auto it = sections_.find(key);
  // Null covers both an unknown key and a module freed since it registered.
  return it == sections_.end() ? nullptr : it->second.get();
}

// Shared services ---------------------------------------------------------------------

void Survival::tell(const std::string& text) {
  // There is no queue: a new text replaces the current one and restarts the full 5 seconds.
  message = text;
  message_time = MESSAGE_SECONDS;
}

int Survival::bought_skill_points(std::string_view skill) const {
  const ProgressionSkills* shop = skills_.get();
  // A negative answer counts as 0, so the shop cannot lower a level.
  return shop ? std::max(0, shop->bought_skill_points(skill)) : 0;
}

int Survival::level(std::string_view skill) const {
  auto it = xp.find(std::string(skill));
  const double points = it == xp.end() ? 0.0 : std::clamp(it->second, 0.0, save_document::MAX_XP);
  // Each full 30 xp adds one level to a base of 1: 95 xp gives 1 + 3 = 4, and two bought points
  // make it 6. Missing or negative xp counts as 0.
  return 1 + static_cast<int>(std::floor(points / 30.0)) + bought_skill_points(skill);
}

void Survival::_refresh_ui() {
  if (presentation) presentation->refresh();
}

engine::Node3D* Survival::_piece(engine::Node* parent, const engine::Vec3& position, const engine::Vec3& size,
                                 const engine::Color& colour, bool sphere) {
  // The unit sphere is shared by every sphere piece; a box mesh has its own size.
  static const std::shared_ptr<engine::Mesh> unit_sphere = engine::sphere_mesh(0.5f, 1.0f, 12, 6);
  // Each piece gets its own material, so recolouring one leaves the others alone.
  auto material = std::make_shared<engine::StandardMaterial>();
  material->albedo = colour;
  material->roughness = 0.85f;
  auto node = std::make_unique<engine::MeshInstance3D>(sphere ? "SpherePiece" : "BoxPiece");
  node->mesh = sphere ? unit_sphere : engine::box_mesh(size);
  node->material_override = std::move(material);
  node->set_position(position);
  // The shared sphere is 1 m across, so the scale equals the wanted size. A box already has its
  // size in the mesh, and scaling it too would apply the size twice.
  if (sphere) node->set_scale(size);
  engine::Node* host = parent ? parent : this;
  return static_cast<engine::Node3D*>(host->add_child(std::move(node)));
}

void Survival::_burst(const engine::Vec3& position, const engine::Color& colour) {
  auto material = std::make_shared<engine::StandardMaterial>();
  material->albedo = colour;
  material->unshaded = true;
  auto sparks = std::make_unique<engine::CPUParticles3D>("Burst");
  sparks->mesh = engine::box_mesh({0.045f, 0.09f, 0.045f});
  sparks->material_override = std::move(material);
  sparks->amount = 24;
  sparks->one_shot = true;
  sparks->explosiveness = 1.0f;
  sparks->lifetime = 0.45f;
  sparks->direction = {0.0f, 1.0f, 0.0f};
  sparks->spread = 100.0f;
  sparks->initial_velocity_min = 1.0f;
  sparks->initial_velocity_max = 3.0f;
  sparks->gravity = {0.0f, -6.0f, 0.0f};
  sparks->set_position(position);
  auto* emitter = add_child(std::move(sparks));
  const engine::ObjectId id = emitter->id();
  // Sparks live 0.45 s, so the last have gone by 0.8 s. The callback holds the id and not the
  // pointer because the emitter may be freed before the timer fires.
  tree()->create_timer(0.8, [id] {
    if (auto* n = engine::object_db::get(id)) n->queue_free();
  }, false, id);
}

double Survival::expedition_stamina_bonus() const { return expeditions ? expeditions->stamina_bonus() : 0.0; }

}  // namespace game

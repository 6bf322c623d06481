// Every generated model drawn by the real renderer on a neutral stage (grey ground,
// one shadowed sun, a plain sky), one cell each, into a contact sheet for review by
// eye: build/<preset>/render-shots/assets_contact_sheet.png. The last row shows the
// player characters as the game dresses them: props hidden, the pickaxe in hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/player.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/png_write.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "tests/tools/loaded_model_util.h"

using namespace engine;

namespace {

constexpr int kCell = 224;
constexpr int kColumns = 6;

struct Entry {
  std::string label;
  std::unique_ptr<Node3D> model;
  assetgen::Facing facing = assetgen::Facing::None;
  std::string clip;  // posed `ticks` into this clip
  int ticks = 20;
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (const auto& row : loaded_model::model_rows()) {
    Entry e;
    e.label = loaded_model::stem(row.path);
    e.model = instantiate_model(row.path);
    e.facing = row.facing;
    if (!row.clips.empty()) e.clip = "Idle";
    out.push_back(std::move(e));
  }
  for (const auto& id : assetgen::character_ids()) {
    Entry e;
    e.label = id + " (in game)";
    e.model = instantiate_model("assets/models/characters/" + id + ".glb");
    game::Player::prepare_character_model(*e.model, id.rfind("female_", 0) == 0);
    // prepare_character_model turns the model half a turn: its front is now -z.
    e.facing = assetgen::Facing::MinusZ;
    e.clip = "1H_Melee_Attack_Chop";
    e.ticks = 33;  // the blow, the pick out in front
    if (auto* slot = e.model->find_child("handslot.r"))
      slot->add_child(instantiate_model("assets/models/IronPickaxe.glb"));
    out.push_back(std::move(e));
  }
  return out;
}

// Pixels that differ from the empty stage.
int changed_pixels(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.12f;
    }
  return n;
}

void blit(Image& sheet, const Image& cell, int cx, int cy) {
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x) {
      // A one-pixel dark frame keeps the cells apart.
      const bool edge = x == 0 || y == 0 || x == cell.width() - 1 || y == cell.height() - 1;
      sheet.set_pixel(cx + x, cy + y, edge ? Color(0.15f, 0.15f, 0.15f) : cell.get_pixel(x, y));
    }
}

}  // namespace

TEST(AssetContactSheet, EveryModelDrawsOnANeutralStage) {
  // Cached models and textures may hold GPU names from an earlier test's context.
  clear_model_cache();
  clear_texture_cache();
  std::string err;
  auto ctx = gl::GlContext::create({kCell, kCell}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  auto renderer = Renderer::create(&err);
  ASSERT_NE(renderer, nullptr) << err;

  SceneTree tree;
  tree.root_world()->get_or_create<ViewportInfo>().size = Vec2(kCell, kCell);
  Node* root = tree.root();
  auto* we = root->add<WorldEnvironment>();
  we->environment = std::make_shared<Environment>();
  we->environment->background = Environment::Background::Color;
  we->environment->background_color = Color(0.62f, 0.74f, 0.86f);
  we->environment->ambient_light_color = Color(0.8f, 0.85f, 1.0f);
  we->environment->ambient_light_energy = 0.35f;
  auto ground_mat = std::make_shared<StandardMaterial>();
  ground_mat->albedo = Color(0.55f, 0.55f, 0.52f);
  ground_mat->roughness = 0.95f;
  auto* ground = root->add<MeshInstance3D>("Stage");
  ground->mesh = plane_mesh(Vec2(60.0f), 0, 0, ground_mat);
  auto* sun = root->add<DirectionalLight3D>("Sun");
  sun->light_energy = 1.1f;
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 40.0f;
  sun->look_at(Vec3(-0.6f, -1.4f, -0.8f));
  auto* cam = root->add<Camera3D>("Camera");
  cam->fov = 38.0f;

  std::vector<Entry> list = entries();
  const int rows = (static_cast<int>(list.size()) + kColumns - 1) / kColumns;
  Image sheet(kColumns * kCell, rows * kCell, Color(0.15f, 0.15f, 0.15f));

  auto draw = [&] {
    renderer->render_tree(tree, kCell, kCell, 0);
    return Renderer::read_framebuffer(kCell, kCell);
  };

  for (size_t i = 0; i < list.size(); ++i) {
    Entry& e = list[i];
    SCOPED_TRACE(e.label);
    ASSERT_GT(e.model->child_count(), 0u) << "did not load";
    auto* model = static_cast<Node3D*>(root->add_child(std::move(e.model)));
    if (!e.clip.empty()) {
      std::vector<AnimationPlayer*> players;
      model->find_all(players);
      ASSERT_FALSE(players.empty());
      ASSERT_TRUE(players[0]->play(e.clip));
      tree.step_ticks(e.ticks);
    }

    // Frame the model's bounds from its front, a little from the side and above.
    const auto b = loaded_model::world_bounds(model);
    ASSERT_FALSE(b.empty());
    const float radius = std::max(0.5f * glm::length(b.size()), 0.2f);
    const float front = e.facing == assetgen::Facing::MinusZ ? -1.0f : 1.0f;
    const Vec3 view_dir = glm::normalize(Vec3(0.55f * front, 0.45f, 1.0f * front));
    const float distance = radius / std::sin(glm::radians(cam->fov * 0.5f)) * 1.05f;
    cam->set_position(b.center() + view_dir * distance);
    cam->look_at(b.center());
    sun->shadow_max_distance = distance + radius * 2.0f;

    const Image with = draw();
    model->hide();
    const Image without = draw();
    model->show();
    const int changed = changed_pixels(with, without);
    EXPECT_GT(changed, kCell * kCell / 25) << "the model shows in its cell";
    blit(sheet, with, static_cast<int>(i % kColumns) * kCell, static_cast<int>(i / kColumns) * kCell);
    model->free_now();
  }

  const auto dir = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_png((dir / "assets_contact_sheet.png").string(), sheet));
  while (root->child_count() > 0) root->child(0)->free_now();
  renderer.reset();
  clear_model_cache();
  clear_texture_cache();
}

/*
 * Loads a creature model under a body and readies its legs for walking. build picks the asset,
 * hands the instance to root, then searches only beneath the new model for prefixed leg nodes and
 * leaves a phase on each as metadata.
 */
#include "core/wildlife_models.h"

#include <memory>

#include "core/enemy_vitals.h"
#include "core/wildlife_behavior.h"
#include "engine/assets/gltf_loader.h"
#include "engine/scene/node3d.h"

namespace game::wildlife_models {

namespace {
constexpr double kPi = 3.14159265358979323846;

void collect_legs(const engine::Node* n, std::vector<engine::Node3D*>& out) {
  for (auto& c : n->children()) {
    if (auto* leg = dynamic_cast<engine::Node3D*>(c.get()); leg && leg->name().rfind(LEG_PREFIX, 0) == 0)
      out.push_back(leg);
    collect_legs(c.get(), out);
  }
}
}  // namespace

const char* model_path(bool sentinel, bool rare) {
  if (rare) return COBALT_MODEL;
  return sentinel ? THORNBACK_MODEL : RAPTOR_MODEL;
}

std::vector<engine::Node3D*> legs(const engine::Node3D* n) {
  std::vector<engine::Node3D*> out;
  if (n) collect_legs(n, out);
  return out;
}

std::vector<engine::Node3D*> build(Survival* /*game*/, engine::Node3D* root, bool sentinel, bool rare) {
  if (!root) return {};
  std::unique_ptr<engine::Node3D> instance = engine::instantiate_model(model_path(sentinel, rare));
  instance->set_name(MODEL_NAME);
  // root owns the instance from here on, so model is a borrowed pointer into root's tree.
  auto* model = static_cast<engine::Node3D*>(root->add_child(std::move(instance)));
  root->set_meta(enemy_vitals::VITALS_HEIGHT_META, sentinel ? THORNBACK_VITALS_HEIGHT : RAPTOR_VITALS_HEIGHT);
  std::vector<engine::Node3D*> found = legs(model);
  // Phases run 0, pi, 2 pi, 3 pi, so legs that are neighbours in tree order swing in opposition.
  for (std::size_t i = 0; i < found.size(); ++i)
    found[i]->set_meta(wildlife_behavior::PHASE_META, double(i) * kPi);
  return found;
}

}  // namespace game::wildlife_models

/*
 * Renders one shelter into a small texture for the parent button. On desktop, setup() builds at
 * once and the card shows the view's live texture. On mobile, setup() only stores the design, and
 * _process() then builds, waits for a render, copies the picture and frees the node. The static
 * frame number is what makes all waiting thumbnails take turns.
 */
#include "island/home_thumbnail.h"

#include <limits>
#include <memory>

#include "core/player.h"
#include "core/survival.h"
#include "engine/os/os.h"
#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"
#include "island/camp_model_preview.h"
#include "island/island_survival.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec3;

// Starts at the largest value so that no real frame, not even frame 0, looks already used.
std::uint64_t HomeThumbnail::last_built_frame = std::numeric_limits<std::uint64_t>::max();

HomeThumbnail::HomeThumbnail(std::string name) : engine::SubViewport(std::move(name)) {}

void HomeThumbnail::setup(Survival& g, const engine::Json& design) {
  game_ = &g;
  set_size({WIDTH, HEIGHT});
  update_mode = UpdateMode::Disabled;
  if (g.player && g.player->mobile_mode) {
    pending_ = design;
    set_process(true);
    return;
  }
  build(design);
  if (auto* card = dynamic_cast<ui::Button*>(parent())) card->icon = texture();
}

void HomeThumbnail::build(const engine::Json& design) {
  stage = preview_kit::light(*this, Color::rgb8(0x1c, 0x3a, 0x26), Color(1, 1, 1, 1), 0.7f, -45.0f, -35.0f, 1.1f);
  std::unique_ptr<IslandSurvival> builder = preview_kit::builder(*game_, design, 0);
  builder->build_camp_stage(0);
  // The centre is worked out before the pieces are taken and the builder is destroyed. With no
  // building the camera aims at (0, 1.4, 0).
  const Vec3 centre =
      (builder->buildings.empty() ? Vec3(0.0f) : builder->buildings.front().position()) + Vec3(0.0f, CENTRE_LIFT, 0.0f);
  pieces = preview_kit::take_pieces(*builder, *stage, "Shelter");
  builder.reset();
  view = preview_kit::camera(*stage, VIEW_SIZE, centre, Vec3(7.0f, 5.0f, 9.0f));
  update_mode = UpdateMode::Once;
}

// False without a button as parent, for a hidden card, and for a card scrolled wholly outside the
// canvas.
bool HomeThumbnail::card_on_screen() const {
  const auto* card = dynamic_cast<const ui::Button*>(parent());
  if (!card || !card->is_visible_in_tree()) return false;
  const ui::Rect2 screen(engine::Vec2(0.0f), ui::Gui::canvas_size_of(*card));
  return card->global_rect().intersects(screen);
}

void HomeThumbnail::_process(double /*delta*/) {
  engine::SceneTree* t = tree();
  if (!t || !game_) return;
  if (pending_) {
    if (!card_on_screen() || last_built_frame == t->process_frames()) return;
    // Claims the slot before building, so other thumbnails processed in this frame wait for a
    // later one.
    last_built_frame = t->process_frames();
    build(*pending_);
    pending_.reset();
    // Without a display nothing is ever drawn to copy.
    if (!engine::os().has_display()) {
      set_process(false);
      return;
    }
    awaiting_copy_ = true;
    return;
  }
  // The copy must wait until the view has rendered at least once.
  if (!awaiting_copy_ || render_count() == 0) return;
  auto* card = dynamic_cast<ui::Button*>(parent());
  if (!card || card->is_queued_for_deletion() || is_queued_for_deletion()) return;
  engine::Image picture = read_back();
  // An empty picture leaves `awaiting_copy_` set, so the copy is tried again next frame.
  if (picture.width() <= 0) return;
  awaiting_copy_ = false;
  // The card gets its own still texture before the view is freed; it must not keep one that
  // depends on this node.
  card->icon = engine::Texture::from_image(std::move(picture));
  queue_free();
}

}  // namespace game

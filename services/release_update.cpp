/*
 * Connects the update panel's signals to the game, which each handler looks up again by object id,
 * so that panel changes refresh the menu state and a download can trigger a save first.
 */
#include "services/release_update.h"

namespace game {

ReleaseUpdate::ReleaseUpdate() { set_name("ReleaseUpdate"); }

void ReleaseUpdate::setup(Survival& owner_game) {
  game = &owner_game;
  const engine::ObjectId owner = game->id();
  auto menu_state = [owner] {
    if (auto* g = dynamic_cast<Survival*>(engine::object_db::get(owner))) g->_menu_state();
  };
  notice_opened.connect(id(), menu_state);
  notice_closed.connect(id(), menu_state);
  before_download.connect(id(), [owner] {
    auto* g = dynamic_cast<Survival*>(engine::object_db::get(owner));
    if (g && g->auto_save) g->save_game(false);
  });
}

}  // namespace game

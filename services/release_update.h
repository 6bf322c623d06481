#pragma once
// The release check wired to the game: the controller's `release_updates`
// (overlay 230). The open panel locks the player's controls, and the game is
// saved before a download link opens.
#include "core/survival.h"
#include "services/update_service.h"

namespace game {

class ReleaseUpdate : public UpdateService, public MenuPanel {
  VM_NODE_CLASS(ReleaseUpdate)
public:
  ReleaseUpdate();
  void setup(Survival& owner_game);

  bool panel_open() const override { return panel_shown(); }
  void close_panel() override { close_updates(); }

  Survival* game = nullptr;

protected:
  ReleaseUpdate(const ReleaseUpdate&) = default;
};

}  // namespace game

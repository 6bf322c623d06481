#pragma once
// Modal closing: takes over the game's main modal panels after the save is loaded.
// Each installed panel is fitted to the screen every frame; a panel that cannot
// scroll is wrapped into a scroll container under a header with a large "X";
// its labels wrap, its scroll containers get touch scrolling, and its own close
// buttons become large "X" buttons (hidden when the header's "X" exists, so the
// panel shows one).
//
// Only panels that exist when this node is set up are installed; modules that
// are not part of the build are skipped.
#include <functional>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace game {

class ModalAccessibility : public engine::Node {
  VM_NODE_CLASS(ModalAccessibility)
public:
  static constexpr float CLOSE_SIZE = 60.0f;
  static constexpr float SCREEN_MARGIN = 20.0f;

  ModalAccessibility();

  void setup(Survival& game);
  // Installs one panel: a panel container whose first child is its content.
  // `close` is what the added "X" calls. A panel is installed once.
  void install(engine::ui::PanelContainer& panel, std::function<void()> close);
  // Resizes and centres every shown installed panel on a screen of this size.
  void fit(engine::Vec2 screen);
  // The satchel's close action: hides it and updates the menu lock.
  void close_inventory();

  struct Installed {
    engine::ObjectId panel = engine::kInvalidObjectId;
    float width = 0.0f;  // the larger of its size and its minimum size when installed
  };
  std::vector<Installed> panels;
  Survival* game = nullptr;

  // Whether a button is one of a panel's own close buttons.
  static bool is_close_button(const engine::ui::Button& button);

protected:
  ModalAccessibility(const ModalAccessibility&) = default;
  void _process(double delta) override;
};

}  // namespace game

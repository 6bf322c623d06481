#pragma once
// Connects the interface to the game window: every frame the tree's interface gets
// the window's canvas size, is drawn on top of the 3D view, and the window's text
// input, pointer shape and clipboard follow it.
#include <memory>

namespace engine {

class GameWindow;
class SceneTree;
namespace ui {
class UiRenderer;
}

// Returns the interface's renderer (its counters are the last frame's).
std::shared_ptr<ui::UiRenderer> attach_interface(GameWindow& window, SceneTree& tree);

// The interface's two steps in a window's frame, for glue of its own. Before the 3D
// view: builds the frame's list, hands a leading full-window tint to the view's
// tone mapping and says whether the interface covers the window (then the view is
// not drawn). After it: draws the list, less the tint when the view blended it in.
bool prepare_interface(GameWindow& window, SceneTree& tree, ui::UiRenderer& ui);
void draw_interface(GameWindow& window, SceneTree& tree, ui::UiRenderer& ui, int fb_w, int fb_h);

}  // namespace engine

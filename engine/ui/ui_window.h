#pragma once
// Connects the interface to the game window: every frame the tree's interface gets
// the window's canvas size, is drawn on top of the 3D view, and the window's text
// input, pointer shape and clipboard follow it.
namespace engine {

class GameWindow;
class SceneTree;

void attach_interface(GameWindow& window, SceneTree& tree);

}  // namespace engine

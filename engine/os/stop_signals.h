#pragma once
// Stop requests from the operating system. A program that runs the scene tree
// (the game, headless or in a window, and the dedicated server) installs these
// once in main(): SIGTERM and SIGINT then set a flag, and the tree's next frame or
// tick hands it on as the window's close request (SceneTree::notify_close_request),
// so a stopped run saves what closing the window saves and ends with exit code 0.
// A second signal, while the first is still being handled, ends the process at
// once (the default action is back in place after the first).
namespace engine {

void install_stop_signal_handlers();
// The signal received since the last call (SIGTERM or SIGINT), or 0; clears it.
int take_stop_signal();

}  // namespace engine

#pragma once
// How the music player asks the player for one audio file. The answer comes in a
// later frame as file_selected(path) or canceled, so the game and its music run on
// while a dialog is open.
//
// The engine's file picker (the desktop's dialog or its own) is not in this build
// yet: until it is, open() answers "canceled" on the next frame, so the music
// dialog comes straight back instead of waiting for a picker that never shows.
#include <string>

#include "engine/core/signal.h"
#include "engine/os/file_dialog_request.h"
#include "engine/scene/node.h"

namespace game {

class MusicPicker : public engine::Node {
  VM_NODE_CLASS(MusicPicker)
public:
  explicit MusicPicker(std::string name = "MusicPicker");

  bool mobile = false;
  void open(const engine::FileDialogRequest& request);
  bool is_open() const { return open_; }
  void close() { open_ = false; }
  // The last request (what a dialog would show).
  const engine::FileDialogRequest& request() const { return request_; }
  // The system's music folder, or "" where none is known.
  static std::string music_folder();

  engine::Signal<const std::string&> file_selected;
  engine::Signal<> canceled;

protected:
  MusicPicker(const MusicPicker& o) : engine::Node(o), mobile(o.mobile) {}
  void _process(double delta) override;

private:
  engine::FileDialogRequest request_;
  bool open_ = false;
};

}  // namespace game

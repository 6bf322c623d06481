/*
 * open() stores the request and turns on processing; the next _process clears that state before
 * emitting canceled, so a listener may call open() again.
 */
#include "services/music_picker.h"

namespace game {

MusicPicker::MusicPicker(std::string name) : engine::Node(std::move(name)) {}

std::string MusicPicker::music_folder() { return ""; }

void MusicPicker::open(const engine::FileDialogRequest& request) {
  request_ = request;
  open_ = true;
  set_process(true);
}

void MusicPicker::_process(double /*delta*/) {
  if (!open_) return;
  open_ = false;
  set_process(false);
  canceled.emit();
}

}  // namespace game

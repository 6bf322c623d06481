/*
 * Opens one of two dialogs and passes its answer on as the picker's own signals. open() tries the
 * desktop's dialog when want_system() allows it and otherwise shows the engine's; using_system_
 * records which one, and is_open() and _process() go by it. The desktop's dialog is polled in
 * _process(), while the engine's answers through connected signals.
 */
#include "engine/ui/file_picker.h"

#include <cstdio>

#include "engine/os/os.h"
#include "engine/ui/file_dialog.h"

namespace engine::ui {

// Processing has to be on, because the desktop's answer is collected in _process().
FilePicker::FilePicker(std::string name) : Node(std::move(name)) { set_process(true); }

// Copies the settings; the dialog pointers start null, so a copy makes its own dialogs when
// opened.
FilePicker::FilePicker(const FilePicker& o) : Node(o), backend(o.backend), mobile(o.mobile), layer(o.layer) {}

FilePicker::~FilePicker() = default;

bool FilePicker::want_system() const {
  switch (backend) {
    case Backend::System: return true;
    case Backend::Own: return false;
    case Backend::Auto: break;
  }
  if (mobile || os().get_env("VELLMORA_FILE_DIALOG").value_or("") == "own" || !os().has_display()) return false;
  // A desktop dialog needs a desktop to show on (the offscreen driver has none).
  if (!os().get_env("DISPLAY") && !os().get_env("WAYLAND_DISPLAY")) return false;
  return SystemFileDialog::available() != SystemFileDialog::Tool::None;
}

void FilePicker::open(const FileDialogRequest& request) {
  close();
  request_ = request;
  using_system_ = false;
  if (want_system()) {
    if (!system_) system_ = std::make_unique<SystemFileDialog>();
    if (system_->open(request)) {
      using_system_ = true;
      return;
    }
    std::fprintf(stderr, "file picker: the desktop's dialog did not start; using the game's own\n");
  }
  open_own(request);
}

void FilePicker::open_own(const FileDialogRequest& request) {
  // Created and connected once, then reused: connecting at every open would repeat each answer.
  if (!own_) {
    own_layer_ = add_child(std::make_unique<CanvasLayer>("FilePickerLayer", layer));
    own_ = static_cast<FileDialog*>(own_layer_->add_child(std::make_unique<FileDialog>("FileDialog")));
    own_->file_selected.connect(id(), [this](const std::string& path) { file_selected.emit(path); });
    own_->canceled.connect(id(), [this] { canceled.emit(); });
  }
  // Set at every open, as the public layer may have changed since the dialog was made.
  static_cast<CanvasLayer*>(own_layer_)->set_layer(layer);
  own_->popup(request);
}

bool FilePicker::is_open() const {
  if (using_system_) return system_ && system_->is_open();
  return own_ && own_->is_visible();
}

void FilePicker::close() {
  if (system_) system_->close();
  if (own_) own_->hide();
}

void FilePicker::_process(double) {
  if (!using_system_ || !system_ || !system_->is_open()) return;
  FileDialogResult r;
  if (!system_->poll(r)) return;
  switch (r.status) {
    case FileDialogResult::Status::Chosen: file_selected.emit(r.path); break;
    case FileDialogResult::Status::Cancelled: canceled.emit(); break;
    case FileDialogResult::Status::Failed:
      std::fprintf(stderr, "file picker: %s Using the game's own.\n", r.message.c_str());
      // Cleared first, so that is_open() follows the engine's dialog from here on.
      using_system_ = false;
      open_own(request_);
      break;
  }
}

}  // namespace engine::ui

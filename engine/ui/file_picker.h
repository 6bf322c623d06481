#pragma once
// Asks the player for one file: the desktop's own open-file dialog when there is
// one (engine/os/system_file_dialog.h), else the engine's own (FileDialog, added as
// this node's child). Either way the main loop never waits: the answer arrives in
// a later frame as `file_selected(path)` or `canceled`. Give the picker (or an
// ancestor) ProcessMode::Always to use it while the tree is paused.
//
// Backend::Auto uses the desktop's dialog when a display exists, the layout is not
// mobile, and zenity or kdialog is found; VELLMORA_FILE_DIALOG=own forces the
// engine's dialog. A desktop dialog that fails to start, or fails while open,
// falls back to the engine's.
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/os/file_dialog_request.h"
#include "engine/os/system_file_dialog.h"
#include "engine/scene/node.h"

namespace engine::ui {

class FileDialog;

class FilePicker : public Node {
  VM_NODE_CLASS(FilePicker)
public:
  enum class Backend { Auto, System, Own };

  explicit FilePicker(std::string name = "FilePicker");
  ~FilePicker() override;

  Backend backend = Backend::Auto;
  // The mobile layout never uses the desktop's dialog.
  bool mobile = false;
  // The overlay layer the engine's dialog is drawn on (above the game's panels).
  int layer = 250;

  // Opens the dialog (a picker already open is closed first, with no answer).
  void open(const FileDialogRequest& request);
  bool is_open() const;
  // Closes whatever is open; no answer follows.
  void close();
  // Which one the last open() used.
  bool used_system_dialog() const { return using_system_; }
  // The engine's dialog (created on first use; nullptr before).
  FileDialog* own_dialog() const { return own_; }

  Signal<const std::string&> file_selected;
  Signal<> canceled;

protected:
  FilePicker(const FilePicker& o);
  void _process(double delta) override;

private:
  bool want_system() const;
  void open_own(const FileDialogRequest& request);

  std::unique_ptr<SystemFileDialog> system_;
  FileDialog* own_ = nullptr;
  Node* own_layer_ = nullptr;
  FileDialogRequest request_;
  bool using_system_ = false;
};

}  // namespace engine::ui

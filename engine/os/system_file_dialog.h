#pragma once
// The desktop's own open-file dialog, run as a child process (zenity, or kdialog on
// KDE) started by fork/exec with an argument list, never through a shell, so a
// title, a pattern or a folder is always one argument whatever it holds. It never
// blocks: open() starts the child and poll() (called every frame) collects its
// answer when it exits, so the game and its music run on while it is open.
//
// The tool is looked up on PATH as os().get_env("PATH") gives it (tests put a
// stand-in first).
#include <string>
#include <sys/types.h>

#include "engine/os/file_dialog_request.h"

namespace engine {

// The user's music folder: `xdg-user-dir MUSIC` when it names an existing folder
// other than the home folder itself, else ~/Music when it exists, else "".
std::string system_music_folder();

class SystemFileDialog {
public:
  enum class Tool { None, Zenity, Kdialog };

  SystemFileDialog() = default;
  ~SystemFileDialog();  // ends a dialog still open
  SystemFileDialog(const SystemFileDialog&) = delete;
  SystemFileDialog& operator=(const SystemFileDialog&) = delete;

  // The tool this desktop offers (kdialog first on KDE, else zenity, else kdialog),
  // and its full path in `path`.
  static Tool available(std::string* path = nullptr);
  // The argument list for a request (argv[0] is the tool's path).
  static std::vector<std::string> arguments(Tool tool, const std::string& tool_path, const FileDialogRequest& r);

  // Starts the dialog. False (nothing started) when no tool exists or it cannot be
  // started, or one is already open.
  bool open(const FileDialogRequest& request);
  bool is_open() const { return pid_ > 0; }
  // Non-blocking: true once the dialog has ended, with its answer in `result`.
  bool poll(FileDialogResult& result);
  // Ends an open dialog; no answer follows.
  void close();

private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string output_;
};

}  // namespace engine

#pragma once
// The engine's own open-file dialog, built from interface controls: where the
// desktop has no dialog of its own, on mobile, and in tests. It browses the whole
// file system: the title, a path line, the folders of the current folder ("Up"
// first), its files that match the request's patterns (every filter's), a message
// line, and "Open" and "Cancel". Pressing a folder enters it; pressing a file
// selects it, pressing it again or "Open" chooses it. Escape or "Cancel" cancels.
// Hidden entries (names starting with ".") are not listed, and a list stops at
// kMaxEntries. A folder that cannot be read lists nothing and says so.
//
// It is an exclusive dialog: while shown it takes every press and key.
//
// Named children tests press: "Path" and "Message" (labels), "Folders" and "Files"
// (boxes whose buttons are "Up", "Folder:<name>" and "File:<name>"), "OkButton"
// (text "Open") and "CancelButton".
#include <filesystem>
#include <string>
#include <vector>

#include "engine/os/file_dialog_request.h"
#include "engine/ui/dialog.h"

namespace engine::ui {

class FileDialog : public ConfirmationDialog {
  VM_NODE_CLASS(FileDialog)
public:
  static constexpr std::size_t kMaxEntries = 2000;
  explicit FileDialog(std::string name = "FileDialog");

  // Shows the dialog centred at the request's size (at most its share of the
  // canvas), in the start folder when it exists, else the home folder, else "/".
  void popup(const FileDialogRequest& request);
  // Enters a folder (the lists follow); false when it cannot be listed.
  bool open_folder(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }
  // Names listed now, sorted.
  const std::vector<std::string>& folder_names() const { return folder_names_; }
  const std::vector<std::string>& file_names() const { return file_names_; }
  const std::string& selected_file() const { return selected_; }

  // A file was chosen (its full path); `canceled` (inherited) on cancel.
  Signal<const std::string&> file_selected;

  void _layout() override;

protected:
  FileDialog(const FileDialog& o);

private:
  void build();
  void refill();
  void select(const std::string& file);
  void choose();
  VBoxContainer* list(const char* name) const;

  FileDialogRequest request_;
  std::vector<std::string> patterns_;
  std::filesystem::path folder_;
  std::vector<std::string> folder_names_, file_names_;
  std::string selected_;
  // Buttons taken off the lists stay alive until the next refill: a press that
  // changed folder may still be unwinding through its button.
  std::vector<std::unique_ptr<Node>> retired_;
};

}  // namespace engine::ui

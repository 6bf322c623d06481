#pragma once
// The engine's own open-file dialog, built from interface controls: where the
// desktop has no dialog of its own, on mobile, and in tests. It browses the whole
// file system: a path line, the folders of the current folder ("Up" first), its
// files that match the chosen filter's patterns, and "Open" and "Cancel". Pressing
// a folder enters it; pressing a file selects it; "Open" (or pressing the selected
// file again) chooses it. Escape cancels. Hidden files (names starting with ".") are
// not listed. A folder that cannot be read lists nothing and says so.
//
// Named children tests press: "Path" (label), "Folders", "Files" (boxes whose
// buttons are named after the entries: "Up" and "Folder:<name>", "File:<name>"),
// "Open", "Cancel", "Message" (label).
#include <filesystem>
#include <string>
#include <vector>

#include "engine/os/file_dialog_request.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"

namespace engine::ui {

class FileDialog : public Control {
  VM_NODE_CLASS(FileDialog)
public:
  explicit FileDialog(std::string name = "FileDialog");

  // Shows the dialog centred at the request's size (at most its share of the
  // canvas), in the start folder when it exists, else the home folder, else "/".
  void popup(const FileDialogRequest& request);
  // Hides and reports cancel.
  void cancel();
  // Enters a folder (the lists follow); false when it is not a folder.
  bool open_folder(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }
  // Names listed now, in order (folders and files sorted by name).
  const std::vector<std::string>& folder_names() const { return folder_names_; }
  const std::vector<std::string>& file_names() const { return file_names_; }
  const std::string& selected_file() const { return selected_; }

  Signal<const std::string&> file_selected;
  Signal<> canceled;

  void _layout() override;
  void _draw(Painter& p) override;
  void _gui_input(InputEvent& e) override;

protected:
  FileDialog(const FileDialog& o);

private:
  void build();
  void refill();
  void select(const std::string& file);
  void choose();

  FileDialogRequest request_;
  std::filesystem::path folder_;
  std::vector<std::string> folder_names_, file_names_;
  std::string selected_;
  Label* title_ = nullptr;
  Label* path_ = nullptr;
  Label* message_ = nullptr;
  VBoxContainer* folders_ = nullptr;
  VBoxContainer* files_ = nullptr;
  Button* open_ = nullptr;
  Button* cancel_ = nullptr;
};

}  // namespace engine::ui

/*
 * Builds the dialog's controls once and refills its two lists whenever the folder changes. popup()
 * keeps the request and enters a folder through open_folder(), which sets folder_, drops the
 * selection and calls refill() to make a button per entry. Those buttons lead back into
 * open_folder(), select() or choose(), and choose() hides the dialog before it emits the path. The
 * methods find the controls by name, so the names given in build() and refill() must agree with
 * the lookups.
 */
#include "engine/ui/file_dialog.h"

#include <algorithm>

#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/ui/gui.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/theme.h"

namespace engine::ui {

namespace fs = std::filesystem;

FileDialog::FileDialog(std::string name) : ConfirmationDialog(std::move(name)) {
  // choose() does the hiding, so a confirmation with no file selected leaves the dialog up.
  hide_on_ok = false;
  set_ok_button_text("Open");
  build();
}

// The listed names, the selection and the retired buttons start empty in a copy.
FileDialog::FileDialog(const FileDialog& o)
    : ConfirmationDialog(o), request_(o.request_), patterns_(o.patterns_), folder_(o.folder_) {}

void FileDialog::build() {
  VBoxContainer* b = body();
  if (Label* t = text_label()) t->hide();
  // The index of the last child. Inserting at before, before + 1 and before + 2 puts the path, the
  // lists and the message in that order, with the last child still behind them.
  const std::size_t before = b->child_count() - 1;  // ahead of the button row
  auto place = [&](std::unique_ptr<Node> n, std::size_t at) {
    Node* added = b->add_child(std::move(n));
    b->move_child(added, at);
    return added;
  };
  auto* path = static_cast<Label*>(place(std::make_unique<Label>("Path"), before));
  path->autowrap = true;
  auto* lists = static_cast<HBoxContainer*>(place(std::make_unique<HBoxContainer>("Lists"), before + 1));
  lists->size_flags_vertical = SIZE_EXPAND_FILL;
  lists->separation = 10;
  // Each list on a darker well, headed by its name.
  auto well = std::make_shared<StyleBoxFlat>(Color(0.0f, 0.0f, 0.0f, 0.28f));
  well->set_corner_radius_all(4);
  well->set_content_margin_all(6);
  for (const char* name : {"Folders", "Files"}) {
    auto* column = lists->add<VBoxContainer>(std::string(name) + "Column");
    column->size_flags_horizontal = SIZE_EXPAND_FILL;
    // The second letter tells the names apart: "Folders" has an 'o' and gets 1.0, "Files" has an
    // 'i' and gets the wider 1.6.
    column->size_flags_stretch_ratio = name[1] == 'o' ? 1.0f : 1.6f;
    column->add<Label>(std::string(name) + "Heading", name)->font_size = 13;
    auto* panel = column->add<PanelContainer>(std::string(name) + "Well");
    panel->style = well;
    panel->size_flags_vertical = SIZE_EXPAND_FILL;
    auto* scroll = panel->add<ScrollContainer>(std::string(name) + "Scroll");
    // This inner box carries the bare name that list() looks up; the controls around it have a
    // suffix, so they do not match.
    scroll->add<VBoxContainer>(name)->separation = 2;
  }
  auto* message = static_cast<Label*>(place(std::make_unique<Label>("Message"), before + 2));
  message->autowrap = true;
  confirmed.connect([this] { choose(); });
}

VBoxContainer* FileDialog::list(const char* name) const { return find_child_of<VBoxContainer>(name); }

void FileDialog::popup(const FileDialogRequest& request) {
  request_ = request;
  patterns_.clear();
  // The patterns of all filters are merged into one list, as the dialog offers no choice of
  // filter.
  for (const FileFilter& f : request.filters) patterns_.insert(patterns_.end(), f.patterns.begin(), f.patterns.end());
  set_title(request.title);
  std::error_code ec;
  const std::string home = os().get_env("HOME").value_or("");
  // open_folder() runs inside the condition, so the first folder that can be entered ends the
  // search. An unset HOME gives an empty path, which is no directory, and the search goes on to
  // "/".
  if (!(fs::is_directory(request.start_folder, ec) && open_folder(request.start_folder)) &&
      !(fs::is_directory(home, ec) && open_folder(home)))
    open_folder("/");
  popup_centered();
}

// Works on an absolute path with "." and ".." resolved by text alone: "/a/b/../c" becomes "/a/c".
// On false, the folder, the selection and the lists are as they were.
bool FileDialog::open_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path where = fs::absolute(folder, ec).lexically_normal();
  if (ec || !fs::is_directory(where, ec)) return false;
  // "/a/b/" normalises to "/a/b/" with an empty last part: drop it.
  if (where.has_parent_path() && where.filename().empty() && where != where.root_path()) where = where.parent_path();
  folder_ = where;
  selected_.clear();
  refill();
  return true;
}

void FileDialog::refill() {
  retired_.clear();
  VBoxContainer* folders = list("Folders");
  VBoxContainer* files = list("Files");
  for (VBoxContainer* box : {folders, files})
    while (box->child_count() > 0) retired_.push_back(box->remove_child(box->child(box->child_count() - 1)));
  folder_names_.clear();
  file_names_.clear();

  std::string message;
  Result<std::vector<DirEntry>> entries = list_dir(folder_.string());
  if (!entries.ok()) {
    message = "This folder cannot be read.";
  } else {
    for (const DirEntry& e : *entries.value) {
      if (e.name.empty() || e.name[0] == '.') continue;
      if (e.is_dir) {
        if (folder_names_.size() < kMaxEntries) folder_names_.push_back(e.name);
      } else if (matches_patterns(e.name, patterns_)) {
        if (file_names_.size() < kMaxEntries) file_names_.push_back(e.name);
        else message = "Only the first files are listed.";
      }
    }
    if (file_names_.empty() && message.empty()) message = "No matching files in this folder.";
  }
  if (auto* path = find_child_of<Label>("Path")) path->set_text(folder_.string());
  if (auto* m = find_child_of<Label>("Message")) m->set_text(message);

  auto add_button = [this](VBoxContainer* box, const std::string& name, const std::string& text) {
    auto* b = box->add<Button>(name, text);
    b->flat = true;
    b->alignment = HAlign::Left;
    return b;
  };
  // The root has no parent to enter, so it gets no "Up".
  if (folder_ != folder_.root_path()) {
    // Held by value in the handler, like the names below: handlers run long after this method,
    // when folder_ and the name lists may have changed.
    const fs::path up = folder_.parent_path();
    add_button(folders, "Up", "..")->pressed.connect(id(), [this, up] { open_folder(up); });
  }
  // The slash is in the shown text alone; the node name and the handler use the bare name.
  for (const std::string& n : folder_names_)
    add_button(folders, "Folder:" + n, n + "/")->pressed.connect(id(), [this, n] { open_folder(folder_ / n); });
  for (const std::string& n : file_names_) {
    Button* b = add_button(files, "File:" + n, n);
    b->toggle_mode = true;
    b->pressed.connect(id(), [this, n] {
      if (selected_ == n) choose();
      else select(n);
    });
  }
  // A new list has no selection, so "Open" waits for select().
  if (Button* ok = ok_button()) ok->set_disabled(true);
}

void FileDialog::select(const std::string& file) {
  selected_ = file;
  // The chosen row shows its button box; the others stay flat.
  for (Control* c : list("Files")->child_controls())
    if (auto* b = dynamic_cast<Button*>(c)) {
      // Sets every row from the selection, whatever the press did to its own toggle, and without a
      // signal so that no handler runs from here.
      b->set_pressed_no_signal(b->name() == "File:" + file);
      b->flat = !b->is_pressed();
    }
  if (Button* ok = ok_button()) ok->set_disabled(false);
}

void FileDialog::choose() {
  if (selected_.empty()) return;
  // Built before hiding and emitting, so a listener that opens another folder does not change the
  // path it was given.
  const std::string path = (folder_ / selected_).string();
  hide();
  file_selected.emit(path);
}

void FileDialog::_layout() {
  Control* p = parent_control();
  const Vec2 area = p ? p->size() : (gui() ? gui()->canvas_size() : Vec2(1152, 648));
  const float share = std::clamp(request_.max_screen_share, 0.1f, 1.0f);
  // The canvas limit comes last, so it wins over the 240 by 200 minimum. With a 1152 by 648
  // canvas, a request of 900 by 700 and a share of 0.8, the limit is 921.6 by 518.4, the size 900
  // by 518 and the position (126, 65).
  const Vec2 want = glm::floor(glm::min(glm::max(request_.size, Vec2(240, 200)), area * share));
  fit_in_rect(Rect2(glm::floor((area - want) * 0.5f), want));
  const StyleBox& s = style ? *style : *default_theme().panel;
  if (VBoxContainer* b = body()) b->fit_in_rect(s.content_rect(Rect2(Vec2(0.0f), size())).grow(-12));
}

}  // namespace engine::ui

#pragma once
// Files: the user data folder, "user://" and "res://" names, whole-file reads,
// the atomic write every saved file goes through, and the read-only game data.
//
// Path forms accepted by every function here:
//   "user://name"   a file inside the user data folder; a name that would leave
//                   the folder (absolute, or with a ".." part) is refused;
//   "res://path"    read-only game data, as data_path(path);
//   anything else   a path of the file system, used as given (files the player
//                   picked, test folders).
//
// The atomic write: the text goes to "name.tmp"; every write is checked, the file
// is synced and closed (checked), and only then renamed over "name", after which
// the folder is synced. Any failure removes the temporary file, leaves the old
// file as it was and reports which step failed.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"

namespace engine {

// The user data folder: $VELLMORA_USER_DIR, else $XDG_DATA_HOME/vellmora, else
// ~/.local/share/vellmora (environment read through os()). Created on first use.
std::filesystem::path user_dir();
// Tests point the folder elsewhere; nullopt returns to the environment's choice.
void set_user_dir_override(std::optional<std::filesystem::path> dir);

// A "user://" name's file-system path, or nullopt when the name is refused.
// Other forms resolve as described above.
std::optional<std::filesystem::path> resolve_path(std::string_view path);
// A relative name that stays inside its folder: not empty, not absolute, no ".."
// part, no NUL byte.
bool is_contained_name(std::string_view rel);

constexpr std::size_t kDefaultReadLimit = std::size_t{256} << 20;  // 256 MiB

Result<std::string> read_file(std::string_view path, std::size_t max_bytes = kDefaultReadLimit);
bool file_exists(std::string_view path);  // a regular file (or a link to one)
bool dir_exists(std::string_view path);

Status write_file_atomic(std::string_view path, std::string_view data);
// Copies through the atomic write, so a failed copy leaves the old target intact.
Status copy_file(std::string_view from, std::string_view to);
Status rename_file(std::string_view from, std::string_view to);
// Removes a file (not a folder). A missing file is reported as NotFound.
Status remove_file(std::string_view path);
// Creates the folder and its parents; an existing folder is success.
Status make_dirs(std::string_view path);

struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool operator==(const DirEntry&) const = default;
};
// The folder's entries sorted by name ("." and ".." not included).
Result<std::vector<DirEntry>> list_dir(std::string_view path);

// Read-only game data. The root holding data/ and assets/ is $VELLMORA_DATA_DIR
// when set; otherwise each file is looked up beside the executable first, then in
// the source tree. data_path("assets/models/x.glb") (or "res://assets/...")
// returns where the file is, or where it would be under the first root when no
// root has it; an empty path for a name that would leave the root.
std::filesystem::path data_path(std::string_view rel);
// The roots searched, in order.
std::vector<std::filesystem::path> data_roots();

// Tests only: make the next atomic write fail at a step, to exercise the paths a
// full disk or a pulled card would take.
enum class WriteStage { None, Open, Write, Sync, Close, Rename };
void fail_next_write_for_tests(WriteStage stage);

}  // namespace engine

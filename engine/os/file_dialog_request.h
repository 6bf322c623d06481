#pragma once
// What an open-file dialog is asked and what it answers, shared by the system's
// dialog (engine/os/system_file_dialog.h) and the engine's own
// (engine/ui/file_dialog.h); engine/ui/file_picker.h chooses between them.
#include <string>
#include <vector>

#include "engine/math/transform.h"

namespace engine {

struct FileFilter {
  std::string name;                     // "Audio files"
  std::vector<std::string> patterns;    // "*.mp3", "*.ogg", "*.wav"
  std::vector<std::string> mime_types;  // "audio/mpeg", ... (used where the dialog knows them)
};

// Splits "*.mp3,*.ogg,*.wav" (commas or spaces) into its items.
std::vector<std::string> split_list(const std::string& text);

// Whether a file name matches one of the patterns ("*" and "?" wildcards, letters
// compared without case). No patterns match everything.
bool matches_patterns(const std::string& file_name, const std::vector<std::string>& patterns);

struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  // Where the dialog opens; used only when the folder exists (else the dialog's own
  // default: the user's home folder).
  std::string start_folder;
  // The engine's own dialog: its size in canvas pixels, at most this share of the
  // canvas on each side, centred.
  Vec2 size{760.0f, 520.0f};
  float max_screen_share = 0.9f;
};

struct FileDialogResult {
  enum class Status { Chosen, Cancelled, Failed };
  Status status = Status::Cancelled;
  std::string path;     // the chosen file, exactly as the dialog gave it
  std::string message;  // why it failed
};

}  // namespace engine

#pragma once
// The music the player imports from the device: a private copy of each file, named
// after the SHA-256 digest of its content, in the folder "imported_music" of the user
// data folder, listed with a title per track in the manifest "library.cfg".
//
// MP3, Ogg Vorbis and WAV files of at most 50 MiB; the format comes from the first
// bytes, never the name; a file must decode before it is copied; at most 30 tracks; the
// same content is never stored twice. Stored names are checked again on every read
// (64 lowercase hex digits, ".", mp3/ogg/wav), so a hand-edited manifest cannot point
// anywhere else. Nothing is written outside the folder. A plain object, owned by the
// music player.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"

namespace engine::audio {
class AudioStream;
}

namespace game {

struct ImportedTrack {
  std::string file;   // the stored copy's name
  std::string title;  // at most 80 characters
  bool operator==(const ImportedTrack&) const = default;
};

// What add_file answers: an error message for the player, or the entry.
struct ImportResult {
  std::string error;  // empty on success
  int index = -1;
  bool existing = false;
  std::string title;
  bool ok() const { return error.empty(); }
};

class MusicLibrary {
public:
  static constexpr std::uint64_t MAX_BYTES = std::uint64_t{50} * 1024 * 1024;
  static constexpr int MAX_TRACKS = 30;
  static constexpr std::size_t MAX_TITLE = 80;  // code points
  static constexpr const char* DIRECTORY = "user://imported_music";
  static constexpr const char* MANIFEST = "user://imported_music/library.cfg";

  // The player-facing messages of add_file.
  static constexpr const char* CANNOT_READ = "Cannot read that audio file.";
  static constexpr const char* TOO_LARGE = "Choose an audio file up to 50 MB.";
  static constexpr const char* UNSUPPORTED = "Supported formats: MP3, OGG Vorbis and WAV.";
  static constexpr const char* UNPLAYABLE = "That audio file could not be played.";
  static constexpr const char* FULL = "Your imported library is full (30 tracks).";
  static constexpr const char* NO_FOLDER = "Could not create the music folder.";
  static constexpr const char* CANNOT_SAVE = "Could not save the selected audio.";
  static constexpr const char* CANNOT_FINISH = "Could not finish saving the audio.";
  static constexpr const char* CANNOT_SAVE_LIBRARY = "Could not save the music library.";

  std::vector<ImportedTrack> tracks;

  // Reads the manifest into `tracks` (empty when it cannot be read): at most 30 valid
  // entries whose copy exists, in order, titles cleaned and cut.
  void load_manifest();
  engine::Status save_manifest() const;
  ImportResult add_file(std::string_view path);
  // A stream of entry `index`, or nullptr (bad index or name, missing, too large or
  // undecodable copy).
  std::shared_ptr<engine::audio::AudioStream> load_stream(int index) const;
  // Removes entry `index` and then its copy. A bad index is InvalidPath and changes
  // nothing; a failed manifest write puts the entry back; a failed delete is returned
  // with the entry already gone from the manifest.
  engine::Status remove_track(int index);

  // "wav", "ogg", "mp3" by the first bytes, or "" for none.
  static std::string detect_format(std::string_view bytes);
  // A stream over the bytes in memory, decoded as it plays; nullptr for any other
  // format name or bytes that do not decode as that format.
  static std::shared_ptr<engine::audio::AudioStream> decode(std::string_view bytes, std::string_view format);
  static bool valid_filename(std::string_view name);
  // The title add_file gives a picked path: escapes decoded, last component without its
  // extension, trimmed, cleaned, cut to 80 characters; "My music N" (N = count + 1)
  // when nothing is left.
  static std::string title_for_path(std::string_view path, std::size_t count);
  // Invalid UTF-8 and control characters become U+FFFD; at most 80 code points.
  static std::string clean_title(std::string_view title);

  static std::string stored_path(std::string_view name);
};

}  // namespace game

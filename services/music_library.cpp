/*
 * Imports audio files into a private folder and keeps the list of them in `tracks`, which
 * save_manifest writes out whole. add_file tests the bytes, stores them under their digest and
 * lists them; load_stream and remove_track then work by position in that list, so an index is good
 * only until an earlier entry is removed. load_manifest should come before the first import or
 * removal, because saving replaces the stored list with whatever `tracks` holds.
 */
#include "services/music_library.h"

#include <algorithm>
#include <span>

#include "engine/audio/audio_stream.h"
#include "engine/crypto/crypto.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/io/prefs.h"
#include "engine/text/utf8.h"

namespace game {

namespace {

constexpr const char* kSection = "library";
constexpr const char* kKey = "tracks";

// Unlike std::isspace this does not depend on the locale and takes bytes above 0x7F without a
// cast.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like become their byte; a broken escape stays as written.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: in "a%2" the test 1 + 2 < 3 fails and the percent sign
    // is kept.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, the slash.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

engine::audio::Format format_of(std::string_view name) {
  if (name == "wav") return engine::audio::Format::Wav;
  if (name == "ogg") return engine::audio::Format::Ogg;
  if (name == "mp3") return engine::audio::Format::Mp3;
  return engine::audio::Format::None;
}

// A valid stored name's extension ("wav", "ogg", "mp3").
std::string_view extension_of(std::string_view name) { return name.substr(65); }

}  // namespace

std::string MusicLibrary::stored_path(std::string_view name) {
  return std::string(DIRECTORY) + "/" + std::string(name);
}

bool MusicLibrary::valid_filename(std::string_view name) {
  // 64 digits, the dot and three letters make 68. The length is tested first, which keeps the
  // indexing here and the cut at 65 in extension_of within bounds.
  if (name.size() != 68 || name[64] != '.') return false;
  for (std::size_t i = 0; i < 64; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  const std::string_view ext = extension_of(name);
  return ext == "mp3" || ext == "ogg" || ext == "wav";
}

std::string MusicLibrary::detect_format(std::string_view bytes) {
  // The engine's sniffing, by the first bytes only.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const engine::audio::Format f = engine::audio::detect_format(std::span<const std::uint8_t>(data, bytes.size()));
  return f == engine::audio::Format::None ? "" : engine::audio::format_name(f);
}

std::shared_ptr<engine::audio::AudioStream> MusicLibrary::decode(std::string_view bytes, std::string_view format) {
  const engine::audio::Format f = format_of(format);
  if (f == engine::audio::Format::None) return nullptr;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The stream gets its own copy of the bytes, so callers may pass a local buffer that ends with
  // their function.
  return engine::audio::AudioStream::from_bytes(engine::audio::Bytes(data, data + bytes.size()), f);
}

std::string MusicLibrary::clean_title(std::string_view title) {
  std::string out;
  std::size_t count = 0;
  // utf8_next moves `i` by whole characters while `count` counts them, so the cut never splits
  // one. The result can be longer than 80 bytes.
  for (std::size_t i = 0; i < title.size() && count < MAX_TITLE; ++count) {
    char32_t cp = engine::text::utf8_next(title, i);
    // Covers the C0 range, DEL and the C1 range: a line feed (0x0A) or 0x85 is replaced, while
    // 0xA0 is kept.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) cp = engine::text::kReplacement;
    engine::text::utf8_append(out, cp);
  }
  return out;
}

// "/music/My%20Song.mp3" becomes "My Song". Decoding comes first, so an escaped slash also
// separates folders. A file called ".mp3" leaves nothing and, with a count of 2, becomes "My music
// 3".
std::string MusicLibrary::title_for_path(std::string_view path, std::size_t count) {
  const std::string decoded = percent_decode(path);
  std::string_view name = decoded;
  // The folders go before the extension is looked for, so a dot in a folder name cannot cut the
  // title.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string title = clean_title(trim(name));
  // A cut can leave white space at the end.
  title = std::string(trim(title));
  if (title.empty()) title = "My music " + std::to_string(count + 1);
  return title;
}

void MusicLibrary::load_manifest() {
  // Cleared before anything can fail, so an unreadable manifest leaves an empty list, not the
  // previous one.
  tracks.clear();
  engine::PrefFile prefs;
  if (!prefs.load(MANIFEST)) return;
  const engine::Json* list = prefs.get_raw(kSection, kKey);
  if (!list || !list->is_array()) return;
  for (const engine::Json& item : engine::as_array(*list)) {
    // Counts accepted entries; skipped ones do not use up a place.
    if (static_cast<int>(tracks.size()) >= MAX_TRACKS) break;
    const engine::Json* file = engine::find_key(item, "file");
    const engine::Json* title = engine::find_key(item, "title");
    if (!file || !title || !file->is_string() || !title->is_string()) continue;
    const std::string& name = file->get_ref<const std::string&>();
    if (!valid_filename(name) || !engine::file_exists(stored_path(name))) continue;
    tracks.push_back({name, clean_title(title->get_ref<const std::string&>())});
  }
}

engine::Status MusicLibrary::save_manifest() const {
  engine::Json list = engine::Json::array();
  for (const ImportedTrack& t : tracks) list.push_back({{"file", t.file}, {"title", t.title}});
  engine::PrefFile prefs;
  if (!prefs.set_value(kSection, kKey, list))
    return engine::Status::failure(engine::IoError::WriteFailed, "the library cannot be stored");
  return prefs.save(MANIFEST);
}

ImportResult MusicLibrary::add_file(std::string_view path) {
  auto fail = [](const char* message) {
    ImportResult r;
    r.error = message;
    return r;
  };
  // The read opens without blocking, takes only a regular file and stops past the
  // limit, so a file that grows after its size was looked at is still refused.
  auto read = engine::read_file(path, MAX_BYTES);
  if (!read) return fail(read.status.code == engine::IoError::TooLarge ? TOO_LARGE : CANNOT_READ);
  const std::string& bytes = *read;
  if (bytes.empty()) return fail(TOO_LARGE);

  const std::string format = detect_format(bytes);
  if (format.empty()) return fail(UNSUPPORTED);
  {
    const auto trial = decode(bytes, format);
    // Written as a negated comparison so that a NaN length is refused as well as zero.
    if (!trial || !(trial->length_seconds() > 0.0)) return fail(UNPLAYABLE);
  }

  // The name depends on the content alone, so the same audio picked under another file name meets
  // its existing entry below.
  const std::string name = engine::sha256_hex(bytes) + "." + format;
  // Looked for before the limit is tested: with 30 tracks stored, picking one of them again still
  // succeeds and returns its index and its present title.
  for (std::size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].file == name) return {"", static_cast<int>(i), true, tracks[i].title};
  if (static_cast<int>(tracks.size()) >= MAX_TRACKS) return fail(FULL);
  if (!engine::make_dirs(DIRECTORY)) return fail(NO_FOLDER);

  // Written whole to a temporary file and renamed into place: a crash never leaves a
  // partial copy under a valid name.
  const std::string stored = stored_path(name);
  if (auto s = engine::write_file_atomic(stored, bytes); !s)
    return fail(s.code == engine::IoError::OpenFailed || s.code == engine::IoError::IsDirectory ||
                        s.code == engine::IoError::InvalidPath
                    ? CANNOT_SAVE
                    : CANNOT_FINISH);

  // Uses the count before the new entry is added: with 4 tracks the fallback title is "My music
  // 5".
  const std::string title = title_for_path(path, tracks.size());
  tracks.push_back({name, title});
  // The entry and the copy are both taken back, so memory and folder agree with the manifest that
  // could not be replaced.
  if (!save_manifest()) {
    tracks.pop_back();
    engine::remove_file(stored);
    return fail(CANNOT_SAVE_LIBRARY);
  }
  return {"", static_cast<int>(tracks.size()) - 1, false, title};
}

std::shared_ptr<engine::audio::AudioStream> MusicLibrary::load_stream(int index) const {
  if (index < 0 || index >= static_cast<int>(tracks.size())) return nullptr;
  const std::string& name = tracks[static_cast<std::size_t>(index)].file;
  // `tracks` is public, so the name is checked again before it becomes part of a path.
  if (!valid_filename(name)) return nullptr;
  auto bytes = engine::read_file(stored_path(name), MAX_BYTES);
  if (!bytes) return nullptr;
  return decode(*bytes, extension_of(name));
}

engine::Status MusicLibrary::remove_track(int index) {
  if (index < 0 || index >= static_cast<int>(tracks.size()) ||
      !valid_filename(tracks[static_cast<std::size_t>(index)].file))
    return engine::Status::failure(engine::IoError::InvalidPath, "no such imported track");
  const auto at = tracks.begin() + index;
  // A copy, because the erase below destroys the element while its name and title are still
  // needed.
  const ImportedTrack entry = *at;
  tracks.erase(at);
  // The manifest is written before the copy is deleted. If the delete fails, an unlisted file
  // remains, rather than a listed track without its audio.
  if (auto s = save_manifest(); !s) {
    tracks.insert(tracks.begin() + index, entry);
    return s;
  }
  return engine::remove_file(stored_path(entry.file));
}

}  // namespace game

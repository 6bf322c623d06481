// vellmora-assetgen: writes every model, texture, portrait and music track the game loads.
//   vellmora-assetgen --out <data root> [--only <path substring>] [--preview <folder>]
// The data root is the folder that holds assets/ (the build puts it beside the game).
#include "asset_table.h"
#include "generators.h"
#include "gltf_writer.h"
#include "preview.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// rfind searching from position 0 can match only at index 0, so the rest of the string is never
// scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Compared with the whole file stem. A creature missing from this list would be sent to
// build_world_model instead.
bool is_creature(const std::string& name) {
  return name == "EmberRaptor" || name == "ThornbackHatchling" || name == "CobaltThornback" ||
         name == "DreadWolf";
}

// The folder decides before the name: under either character folder the stem goes to
// build_character, even if it is also a creature's name.
Model build_model(const std::string& path) {
  const std::string stem = fs::path(path).stem().string();
  if (starts_with(path, "assets/models/characters/") || starts_with(path, "assets/characters/"))
    return build_character(stem);
  if (is_creature(stem)) return build_creature(stem);
  return build_world_model(stem);
}

// Two by two copies of a texture, so that a seam would show.
Image tiled(const Image& image) {
  // The modulo wraps each output pixel back into the source: with a 4-pixel-wide image, output
  // column 5 reads source column 1.
  Image out;
  out.width = image.width * 2;
  out.height = image.height * 2;
  out.channels = image.channels;
  out.pixels.resize(out.width * out.height * out.channels);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < out.channels; ++c)
        out.pixels[(y * out.width + x) * out.channels + c] =
            image.pixels[((y % image.height) * image.width + x % image.width) * image.channels + c];
  return out;
}

// keep and texture_preview are optional outputs: null skips them, and each is filled only for its
// own kind of asset. The music threads pass null for both, so they share no output object.
std::string build_bytes(const AssetSpec& row, Model* keep, Image* texture_preview) {
  switch (row.kind) {
    case AssetKind::Model: {
      Model m = build_model(row.path);
      // Serialise first: the move below empties m into the caller's model.
      std::string bytes = to_glb(m);
      if (keep) *keep = std::move(m);
      return bytes;
    }
    case AssetKind::Texture: {
      const std::string stem = fs::path(row.path).stem().string();
      // The size check stops the subtraction from wrapping on short stems. "rock_nor_gl" has 11
      // characters, so the comparison starts at 4 and the name becomes "rock".
      const bool normal = stem.size() > 7 && stem.compare(stem.size() - 7, 7, "_nor_gl") == 0;
      // "rock_Diffuse" also becomes "rock", so both maps of a pair share a name and differ only in
      // the flag. Without the suffix rfind gives npos and substr keeps the whole stem.
      const std::string name =
          normal ? stem.substr(0, stem.size() - 7) : stem.substr(0, stem.rfind("_Diffuse"));
      Image image = build_texture(name, normal);
      // Copied from the raw pixels, so the preview shows no JPEG loss.
      if (texture_preview) *texture_preview = tiled(image);
      return encode_jpeg(image, 90);
    }
    case AssetKind::Portrait:
      return encode_png(build_portrait(fs::path(row.path).stem().string()));
    case AssetKind::Music:
      return build_music(fs::path(row.path).stem().string());
  }
  return {};
}

}  // namespace

// Exits with 2 for bad arguments, 1 when building or writing fails and 0 on success. A failure
// stops the run but leaves the files already written in place.
int main(int argc, char** argv) {
  fs::path out, preview_dir;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    // An option counts only if a value follows it, so a trailing "--out" falls through to the
    // usage text. The ++i consumes the value.
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
      preview_dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --out <data root> [--only <text>] [--preview <folder>]\n",
                   argv[0]);
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "vellmora-assetgen: --out is required\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  int written = 0;
  std::vector<std::pair<std::string, Model>> previews;
  try {
    // The music tracks take the longest and depend on nothing: render them side by side
    // (each track's bytes are the same whichever thread makes them).
    std::map<std::string, std::future<std::string>> music;
    // The row is captured by value so that a thread never depends on the loop's reference. This
    // filter must accept the same music rows as the loop below, whose music.at throws for a path
    // that was not started here.
    for (const AssetSpec& row : build_asset_table())
      if (row.kind == AssetKind::Music && (only.empty() || row.path.find(only) != std::string::npos))
        music[row.path] = std::async(std::launch::async, [row] { return build_bytes(row, nullptr, nullptr); });
    for (const AssetSpec& row : build_asset_table()) {
      if (!only.empty() && row.path.find(only) == std::string::npos) continue;
      Model model;
      std::string error;
      const bool want_preview = !preview_dir.empty() && row.kind == AssetKind::Model;
      Image texture;
      const bool texture_preview = !preview_dir.empty() && row.kind == AssetKind::Texture;
      // get() waits for that track and rethrows its exception into the catch below. It can be
      // called once per future, so a music path may occur only once in the table.
      const std::string bytes = row.kind == AssetKind::Music
                                    ? music.at(row.path).get()
                                    : build_bytes(row, want_preview ? &model : nullptr,
                                                  texture_preview ? &texture : nullptr);
      if (texture_preview &&
          !write_file(preview_dir / (fs::path(row.path).stem().string() + ".png"),
                      encode_png(texture), &error)) {
        std::fprintf(stderr, "vellmora-assetgen: %s\n", error.c_str());
        return 1;
      }
      // An early return still waits for unfinished tracks, because the destructor of a future from
      // std::async blocks until its task ends.
      if (!write_file(out / row.path, bytes, &error)) {
        std::fprintf(stderr, "vellmora-assetgen: %s\n", error.c_str());
        return 1;
      }
      // Models are kept until the loop ends because write_previews takes them all in one call.
      if (want_preview) previews.emplace_back(row.path, std::move(model));
      ++written;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellmora-assetgen: %s\n", e.what());
    return 1;
  }
  if (!preview_dir.empty()) {
    std::string error;
    if (!write_previews(previews, preview_dir, &error)) {
      std::fprintf(stderr, "vellmora-assetgen: %s\n", error.c_str());
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The count covers asset rows, not preview images, though the time includes both.
  std::printf("vellmora-assetgen: %d files in %.2f s\n", written, seconds);
  return 0;
}

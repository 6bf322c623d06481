#pragma once
// Builders of every generated file, grouped by kind.
#include "model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Characters (front +z, feet at the origin), with skin and the humanoid clips.
Model build_character(const std::string& id);  // a profile identifier, or "Knight"

// Creatures (front -z): leg, arm and tail pivots named with the Enemy prefixes.
Model build_creature(const std::string& name);

// Resource, tree, rock and tool models.
Model build_world_model(const std::string& name);

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// Tileable ground textures: kind is "diffuse" or "normal".
Image build_texture(const std::string& name, bool normal_map);
Image build_portrait(const std::string& id);

// The looping island tracks: 16-bit mono PCM WAV at kMusicSampleRate.
constexpr int kMusicSampleRate = 22050;
std::string build_music(const std::string& stem);


std::string encode_jpeg(const Image& image, int quality);
std::string encode_png(const Image& image);

}  // namespace assetgen

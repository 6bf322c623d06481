// Tileable ground textures from our own periodic value and cell noise, and the image encoders.
#include "generators.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

// Turns a texture name into a square RGB image, either a colour map or the matching normal map,
// and packs images into JPEG or PNG bytes. build_texture first has sample fill a grid of texels;
// sample picks a material function by name, and that function layers fbm and cells noise into a
// colour and a height. Tiling rests on lattice indices being wrapped before they are hashed, so
// noise periods must stay whole numbers. No state is kept between calls, so a name gives the same
// pixels each time.
constexpr int kSize = 512;
constexpr float kPi = 3.14159265358979f;

// Unsigned arithmetic lets the products wrap without undefined behaviour, also for negative
// coordinates.
uint32_t hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float unit(uint32_t h) { return (h & 0xffffff) / 16777215.0f; }
// C++ keeps the sign in %, so -1 % 512 is -1; adding n and reducing again gives 511.
int wrap(int i, int n) { return ((i % n) + n) % n; }
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise on a lattice that repeats every (px, py) cells; u, v in 0..1 cover one period.
float value(float u, float v, int px, int py, uint32_t seed) {
  const float x = u * px, y = v * py;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = fade(x - x0), fy = fade(y - y0);
  // With px = 6 and u just under 1, x0 is 5 and x0 + 1 wraps to column 0, so the right edge blends
  // into the values the left edge starts from.
  auto at = [&](int i, int j) { return unit(hash(wrap(i, px), wrap(j, py), seed)); };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave doubles the frequency and halves the weight. Shifting px and py keeps the periods
// whole, and dividing by the summed weights (0.96875 for five octaves) brings the result back to
// 0..1. At least one octave is needed, or this divides zero by zero.
float fbm(float u, float v, int px, int py, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value(u, v, px << o, py << o, seed + o * 131u);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

// Distance to the nearest and second nearest feature point of a repeating cell grid.
void cells(float u, float v, int period, uint32_t seed, float& f1, float& f2, uint32_t& id) {
  const float x = u * period, y = v * period;
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  f1 = f2 = 1e9f;
  id = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const int gx = cx + i, gy = cy + j;
      // The hash takes the wrapped cell but the point keeps the unwrapped position, so distances
      // stay continuous across the tile's edge.
      const uint32_t h = hash(wrap(gx, period), wrap(gy, period), seed);
      const float fx = gx + unit(h), fy = gy + unit(h * 2654435761u);
      const float d = std::hypot(fx - x, fy - y);
      if (d < f1) {
        f2 = f1;
        f1 = d;
        id = h;
      } else if (d < f2) {
        f2 = d;
      }
    }
}

float smooth(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// One texel of a material: its colour and a height for the normal map.
struct Texel {
  Rgb color;
  float height;
};

Texel forest_ground(float u, float v) {
  const float soil = fbm(u, v, 6, 6, 5, 11);
  const float moss = fbm(u, v, 3, 3, 4, 23);
  const float litter = fbm(u, v, 24, 24, 2, 37);
  float f1, f2;
  uint32_t id;
  cells(u, v, 14, 41, f1, f2, id);
  // Only some cells hold a pebble, each of its own size and tone.
  const float size = 0.14f + 0.16f * unit(id * 13u);
  // Distances are in cell widths. A pebble fades in over the outer 0.08 of its radius, and about
  // 28 % of the cells pass the 0.72 threshold.
  const float pebble = smooth(size, size - 0.08f, f1) * (unit(id) > 0.72f ? 1.0f : 0.0f);
  Rgb c = scale({0.34f, 0.26f, 0.17f}, 0.7f + 0.6f * soil);
  c = mix(c, scale({0.3f, 0.38f, 0.17f}, 0.8f + 0.4f * soil), smooth(0.48f, 0.66f, moss));
  c = mix(c, {0.5f, 0.36f, 0.17f}, smooth(0.62f, 0.72f, litter) * 0.8f);
  const Rgb stone = scale({0.46f, 0.43f, 0.38f}, 0.65f + 0.4f * unit(id * 7u) + 0.15f * soil);
  c = mix(c, stone, pebble);
  // Outside the pebble 1 - f1 / size is negative; without the max, sqrt would give NaN, which
  // survives the multiplication by a zero pebble.
  const float h = 0.55f * soil + 0.2f * litter + 0.5f * pebble * std::sqrt(std::max(0.0f, 1.0f - f1 / size));
  return {c, h};
}

Texel rock_boulder(float u, float v) {
  const float base = fbm(u, v, 4, 4, 6, 53);
  const float grain = fbm(u, v, 32, 32, 2, 59);
  // The fold peaks where the noise crosses 0.5, which draws thin lines: cracks begin within 0.05
  // of that value and are full within 0.015.
  const float ridge = 1.0f - std::fabs(2.0f * fbm(u, v, 5, 5, 4, 61) - 1.0f);
  const float crack = smooth(0.9f, 0.97f, ridge);
  float f1, f2;
  uint32_t id;
  cells(u, v, 18, 67, f1, f2, id);
  const float patch = fbm(u, v, 6, 6, 3, 83);
  const float lichen = smooth(0.34f, 0.12f, f1) * smooth(0.58f, 0.7f, patch);
  Rgb c = scale({0.56f, 0.53f, 0.48f}, 0.72f + 0.45f * base + 0.12f * (grain - 0.5f));
  c = mix(c, {0.25f, 0.23f, 0.21f}, crack * 0.85f);
  c = mix(c, {0.62f, 0.62f, 0.36f}, lichen * 0.7f);
  const float h = 0.7f * base + 0.1f * grain - 0.45f * crack;
  return {c, h};
}

Texel bark(float u, float v) {
  const float warp = fbm(u, v, 3, 2, 3, 71);
  const float fibre = fbm(u, v, 48, 4, 3, 73);
  // Vertical furrows: 10 ridges across, bent by the warp; whole numbers keep it tileable.
  const float s = std::sin(2.0f * kPi * (u * 10.0f + 0.6f * warp));
  const float ridge = smooth(-0.35f, 0.6f, s);
  float f1, f2;
  uint32_t id;
  cells(u, v, 8, 79, f1, f2, id);
  // f2 - f1 falls to zero midway between two feature points, so plates is 0 along cell borders and
  // 1 inside.
  const float plates = smooth(0.0f, 0.12f, f2 - f1);
  Rgb c = mix({0.16f, 0.1f, 0.06f}, {0.44f, 0.31f, 0.2f}, ridge * (0.6f + 0.4f * plates));
  c = scale(c, 0.8f + 0.35f * fibre);
  const float h = 0.6f * ridge * (0.5f + 0.5f * plates) + 0.2f * fibre;
  return {c, h};
}

Texel sample(const std::string& name, float u, float v) {
  if (name == "forest_ground_04") return forest_ground(u, v);
  if (name == "rock_boulder_dry") return rock_boulder(u, v);
  if (name == "bark_brown_01") return bark(u, v);
  throw std::runtime_error("no texture named " + name);
}

// Rounds before clamping, so 0.5 becomes 128 and a flat normal is stored as 128, 128, 255.
uint8_t byte(float x) { return static_cast<uint8_t>(std::clamp(std::lround(x * 255.0f), 0l, 255l)); }

// The encoder may hand over its output in several pieces, so each one is added to the string
// passed as context.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

Image build_texture(const std::string& name, bool normal_map) {
  // Heights of all texels must exist before the second pass, because a normal reads its four
  // neighbours.
  std::vector<Texel> texels(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      texels[y * kSize + x] = sample(name, (x + 0.5f) / kSize, (y + 0.5f) / kSize);
  Image img;
  img.width = img.height = kSize;
  img.channels = 3;
  img.pixels.resize(kSize * kSize * 3);
  const float strength = 6.0f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* px = &img.pixels[(y * kSize + x) * 3];
      if (!normal_map) {
        const Rgb& c = texels[y * kSize + x].color;
        px[0] = byte(c.r);
        px[1] = byte(c.g);
        px[2] = byte(c.b);
        continue;
      }
      auto h = [&](int i, int j) { return texels[wrap(j, kSize) * kSize + wrap(i, kSize)].height; };
      // OpenGL convention: +y (green) points up the image, i.e. toward smaller rows.
      const float dx = (h(x + 1, y) - h(x - 1, y)) * 0.5f * kSize / 64.0f;
      const float dy = (h(x, y - 1) - h(x, y + 1)) * 0.5f * kSize / 64.0f;
      float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len;
      ny /= len;
      nz /= len;
      px[0] = byte(nx * 0.5f + 0.5f);
      px[1] = byte(ny * 0.5f + 0.5f);
      px[2] = byte(nz * 0.5f + 0.5f);
    }
  }
  return img;
}

std::string encode_jpeg(const Image& image, int quality) {
  std::string out;
  stbi_write_jpg_to_func(append, &out, image.width, image.height, image.channels,
                         image.pixels.data(), quality);
  return out;
}

std::string encode_png(const Image& image) {
  std::string out;
  stbi_write_png_to_func(append, &out, image.width, image.height, image.channels,
                         image.pixels.data(), image.width * image.channels);
  return out;
}

}  // namespace assetgen

// Character portraits: a bust in a round medallion, painted from the models' looks.
#include "generators.h"
#include "looks.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace assetgen {

namespace {

constexpr int kSize = 256;
// Gives 3 x 3 = 9 samples per pixel, so edge alpha has ten possible steps from 0/9 to 9/9. The
// painting cost grows with the square of this number.
constexpr int kSamples = 3;  // per axis, for smooth edges

// Channels are nominally 0 to 1, but shading may push them above 1; they are clamped only when
// written out as bytes.
struct Rgb {
  float r, g, b;
};
Rgb rgb(uint32_t c) {
  return {((c >> 16) & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f};
}

// One painted shape: a test for a point and its colour there (shaded as a soft dome).
struct Shape {
  // Takes a point in portrait units: 0 to 1 across the image, with y growing downward.
  std::function<bool(float, float)> inside;
  // Centre and extents used for shading only, not for the hit test. rx and ry are divisors, so
  // neither may be zero.
  float cx, cy, rx, ry;
  Rgb color;
  // Strength of the dome shading; 0 paints the plain colour.
  float relief = 0.35f;
};

// y_max and y_min cut the ellipse at a horizontal line, while the shading still follows the full,
// uncut dome. The defaults of 2 and -1 lie outside the portrait's 0 to 1 range, so they cut
// nothing.
Shape ellipse(float cx, float cy, float rx, float ry, uint32_t c, float relief = 0.35f,
              float y_max = 2.0f, float y_min = -1.0f) {
  Shape s;
  s.inside = [=](float x, float y) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f && y <= y_max && y >= y_min;
  };
  s.cx = cx;
  s.cy = cy;
  s.rx = rx;
  s.ry = ry;
  s.color = rgb(c);
  s.relief = relief;
  return s;
}

Shape rect(float x0, float y0, float x1, float y1, uint32_t c, float relief = 0.2f) {
  Shape s;
  s.inside = [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
  s.cx = (x0 + x1) * 0.5f;
  s.cy = (y0 + y1) * 0.5f;
  s.rx = (x1 - x0) * 0.5f;
  s.ry = (y1 - y0) * 0.5f;
  s.color = rgb(c);
  s.relief = relief;
  return s;
}

Shape triangle(float ax, float ay, float bx, float by, float cx, float cy, uint32_t c) {
  Shape s;
  // A point is inside when it is not strictly left of one edge and strictly right of another. That
  // accepts corners given in either winding, and points lying on an edge count as inside.
  s.inside = [=](float x, float y) {
    auto side = [](float px, float py, float qx, float qy, float x0, float y0) {
      return (qx - px) * (y0 - py) - (qy - py) * (x0 - px);
    };
    const float d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y),
                d3 = side(cx, cy, ax, ay, x, y);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
  };
  s.cx = (ax + bx + cx) / 3;
  s.cy = (ay + by + cy) / 3;
  // These are full widths, where the rectangle uses half widths, because the centre is the
  // centroid and need not be midway. The shading offsets thus stay within -1 to 1.
  s.rx = std::max({ax, bx, cx}) - std::min({ax, bx, cx});
  s.ry = std::max({ay, by, cy}) - std::min({ay, by, cy});
  s.color = rgb(c);
  s.relief = 0.25f;
  return s;
}

// Lists the shapes from back to front. The painter lets the last shape containing a point win, so
// the order of the pushes decides what covers what.
std::vector<Shape> bust(const Look& l) {
  std::vector<Shape> s;
  const bool knight = l.cls == Class::Knight, rogue = l.cls == Class::Rogue;
  const float slim = l.female ? 0.88f : 1.0f;
  // Hair that falls behind the shoulders goes first.
  if (l.hair_style == Hair::Long) s.push_back(rect(0.3f, 0.42f, 0.7f, 0.86f, l.hair, 0.3f));
  if (l.hair_style == Hair::Braid)
    for (int i = 0; i < 4; ++i) s.push_back(ellipse(0.68f + 0.01f * i, 0.62f + 0.08f * i, 0.045f, 0.05f, l.hair));
  if (l.hair_style == Hair::Ponytail) s.push_back(ellipse(0.71f, 0.5f, 0.07f, 0.17f, l.hair));
  // Wider than the shoulders pushed after it (0.47 against 0.42), so the cape shows as a rim
  // around them.
  if (l.cape) s.push_back(ellipse(0.5f, 1.05f, 0.47f * slim, 0.36f, l.accent, 0.2f));
  // The back of the hood, behind the head; its front edge is added after the face, in the headwear
  // switch.
  if (l.headwear == Headwear::Hood) s.push_back(ellipse(0.5f, 0.45f, 0.28f, 0.3f, l.primary, 0.3f));
  // Shoulders and chest.
  s.push_back(ellipse(0.5f, 1.04f, 0.42f * slim, 0.34f, knight ? pal::kSteel : l.primary, 0.4f));
  if (knight) {
    s.push_back(rect(0.39f, 0.76f, 0.61f, 1.0f, l.accent, 0.15f));
    s.push_back(rect(0.475f, 0.8f, 0.525f, 0.9f, l.trim, 0.1f));
    // Pulls the shoulder plates inward along with the narrower torso: at slim 0.88 the left one
    // moves from 0.2 to 0.224, and the right one mirrors it.
    s.push_back(ellipse(0.2f + (1 - slim) * 0.2f, 0.8f, 0.12f, 0.09f, pal::kSteel, 0.5f));
    s.push_back(ellipse(0.8f - (1 - slim) * 0.2f, 0.8f, 0.12f, 0.09f, pal::kSteel, 0.5f));
  } else if (rogue) {
    s.push_back(rect(0.36f, 0.76f, 0.46f, 1.0f, l.secondary, 0.15f));
    s.push_back(rect(0.54f, 0.76f, 0.64f, 1.0f, l.secondary, 0.15f));
  } else {
    s.push_back(rect(0.47f, 0.74f, 0.53f, 1.0f, l.accent, 0.1f));
  }
  // Reaches up to 0.6 although the chin ends at 0.68, so the head painted later overlaps it and
  // leaves no gap.
  s.push_back(rect(0.44f, 0.6f, 0.56f, 0.78f, l.skin, 0.25f));  // neck
  if (rogue) s.push_back(ellipse(0.5f, 0.74f, 0.15f, 0.055f, l.accent, 0.3f));
  if (l.cls == Class::Mage) s.push_back(ellipse(0.5f, 0.76f, 0.17f, 0.045f, l.accent, 0.3f));
  // Head.
  if (l.headwear != Headwear::Hood) {
    // Pushed before the head, which covers their inner part and leaves just the outer rim visible.
    s.push_back(ellipse(0.325f, 0.49f, 0.025f, 0.045f, l.skin));  // ears
    s.push_back(ellipse(0.675f, 0.49f, 0.025f, 0.045f, l.skin));
  }
  s.push_back(ellipse(0.5f, 0.47f, 0.185f * (l.female ? 0.95f : 1.0f), 0.21f, l.skin, 0.4f));
  // Comes after the head but before the mouth, which would otherwise vanish under it: the beard
  // spans y 0.53 to 0.73 and the mouth sits at 0.6.
  if (l.beard) s.push_back(ellipse(0.5f, 0.63f, 0.15f, 0.1f, l.hair, 0.3f));
  s.push_back(ellipse(0.435f, 0.49f, 0.02f, 0.027f, pal::kEye, 0.0f));
  s.push_back(ellipse(0.565f, 0.49f, 0.02f, 0.027f, pal::kEye, 0.0f));
  // Both glints sit up and to the left of their pupil's centre, matching the light direction used
  // for shading.
  s.push_back(ellipse(0.43f, 0.482f, 0.006f, 0.008f, 0xffffff, 0.0f));
  s.push_back(ellipse(0.56f, 0.482f, 0.006f, 0.008f, 0xffffff, 0.0f));
  // Same colour as the face, so only the stronger relief (0.8 against the head's 0.4) makes it
  // stand out.
  s.push_back(ellipse(0.5f, 0.545f, 0.018f, 0.03f, l.skin, 0.8f));  // nose
  s.push_back(ellipse(0.5f, 0.6f, 0.04f, 0.009f, 0x8a4b3b, 0.0f));  // mouth
  s.push_back(rect(0.4f, 0.445f, 0.47f, 0.458f, l.hair, 0.0f));    // brows
  s.push_back(rect(0.53f, 0.445f, 0.6f, 0.458f, l.hair, 0.0f));
  switch (l.headwear) {
    case Headwear::Helmet:
      // The dome is cut at y 0.47, exactly where the slit begins. The vertical bar must follow the
      // slit in order to cross it.
      s.push_back(ellipse(0.5f, 0.44f, 0.215f, 0.235f, pal::kSteel, 0.5f, 0.47f));
      s.push_back(rect(0.3f, 0.47f, 0.7f, 0.5f, pal::kEye, 0.0f));  // visor slit
      s.push_back(rect(0.485f, 0.3f, 0.515f, 0.56f, l.trim, 0.1f));
      s.push_back(ellipse(0.5f, 0.2f, 0.05f, 0.09f, l.accent, 0.3f));
      break;
    case Headwear::Circlet:
      // The hair cap stops at 0.43, just above the brows at 0.445. The band and its gem then go on
      // top of the hair.
      s.push_back(ellipse(0.5f, 0.4f, 0.2f, 0.16f, l.hair, 0.35f, 0.43f));
      s.push_back(rect(0.31f, 0.36f, 0.69f, 0.385f, l.trim, 0.1f));
      s.push_back(ellipse(0.5f, 0.372f, 0.02f, 0.022f, pal::kCobaltGlow, 0.0f));
      break;
    case Headwear::Hood:
      // Hair is limited to y 0.3 to 0.43, and the hood front then covers it down to 0.36, leaving
      // a fringe between 0.36 and 0.43.
      s.push_back(ellipse(0.5f, 0.36f, 0.19f, 0.1f, l.hair, 0.2f, 0.43f, 0.3f));
      s.push_back(ellipse(0.5f, 0.34f, 0.24f, 0.17f, l.primary, 0.3f, 0.36f));
      break;
    case Headwear::Hat:
      if (l.hair_style != Hair::Long)
        s.push_back(ellipse(0.5f, 0.42f, 0.2f, 0.12f, l.hair, 0.3f, 0.45f));
      else
        s.push_back(ellipse(0.5f, 0.44f, 0.21f, 0.14f, l.hair, 0.3f, 0.47f));
      // The tip at x 0.6 makes the cone lean to the right. The brim follows to hide the cone's
      // base, and the band goes over both.
      s.push_back(triangle(0.34f, 0.33f, 0.66f, 0.33f, 0.6f, 0.02f, l.primary));
      s.push_back(ellipse(0.5f, 0.34f, 0.34f, 0.055f, l.primary, 0.3f));
      s.push_back(rect(0.345f, 0.295f, 0.655f, 0.325f, l.accent, 0.1f));
      break;
    // Headwear values without a case of their own get a plain cap of hair.
    default:
      s.push_back(ellipse(0.5f, 0.4f, 0.2f, 0.16f, l.hair, 0.35f, 0.43f));
      break;
  }
  return s;
}

uint32_t backdrop(const Look& l) {
  switch (l.cls) {
    case Class::Knight: return 0x2a4a78;
    case Class::Rogue: return 0x2d5a3e;
    default: return 0x4a2f6e;
  }
}

}  // namespace

// Paints each sample from the backdrop forward, then averages the samples of a pixel into
// straight, non-premultiplied RGBA.
Image build_portrait(const std::string& id) {
  const Look look = look_for(id);
  const std::vector<Shape> shapes = bust(look);
  const Rgb back = rgb(backdrop(look));
  const Rgb ring = rgb(palette::kGoldTrim);
  Image img;
  img.width = img.height = kSize;
  img.channels = 4;
  img.pixels.resize(kSize * kSize * 4);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 3 x 3 grid within the pixel, at offsets 1/6, 3/6 and
          // 5/6.
          const float x = (px + (sx + 0.5f) / kSamples) / kSize;
          const float y = (py + (sy + 0.5f) / kSamples) / kSize;
          const float d = std::hypot(x - 0.5f, y - 0.5f);
          if (d > 0.49f) continue;  // outside the medallion: transparent
          Rgb c;
          // The ring, about 6.4 pixels wide, is decided before any shape is tested, so a cape or
          // shoulder that runs past the edge cannot paint over it.
          if (d > 0.465f) {
            c = ring;
          } else {
            // The factor falls from 1.1 at the centre to about 0.77 at the ring.
            const float k = 1.1f - 0.7f * d;  // backdrop glows toward the middle
            c = {back.r * k, back.g * k, back.b * k};
            // No early exit: each hit replaces the colour beneath it, so the whole list must be
            // walked to find the front shape.
            for (const Shape& s : shapes) {
              if (!s.inside(x, y)) continue;
              // Light from the upper left on a dome over the shape.
              const float ux = (x - s.cx) / s.rx, uy = (y - s.cy) / s.ry;
              // With relief 0.4, the top middle of a shape (ux 0, uy -1) gets 1.11 and the bottom
              // middle 0.89.
              const float light = 1.0f + s.relief * (-0.45f * ux - 0.55f * uy) * 0.5f;
              c = {s.color.r * light, s.color.g * light, s.color.b * light};
            }
          }
          r += c.r;
          g += c.g;
          b += c.b;
          a += 1.0f;
        }
      }
      const float n = static_cast<float>(kSamples * kSamples);
      uint8_t* out = &img.pixels[(py * kSize + px) * 4];
      auto byte = [](float v) {
        // lround returns long, so the limits must be long as well for std::clamp to deduce a
        // single type. The clamp catches highlights above 1, which would otherwise wrap around in
        // a byte.
        return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0l, 255l));
      };
      // Colour is averaged over covered samples only; coverage becomes alpha.
      const float cover = a > 0 ? a : 1.0f;
      // With 3 of 9 samples covered, colour is divided by 3 and alpha becomes 85. Dividing colour
      // by 9 would darken the rim. A pixel with no coverage divides by 1 and ends as transparent
      // black.
      out[0] = byte(r / cover);
      out[1] = byte(g / cover);
      out[2] = byte(b / cover);
      out[3] = byte(a / n);
    }
  }
  return img;
}

}  // namespace assetgen

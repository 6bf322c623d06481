// The island's sky: a hazy warm horizon under a deep blue zenith, a bright low sun
// with a wide glow, and slow high clouds. Values are linear HDR.
uniform vec3 zenith_color = vec3(0.16, 0.34, 0.66);
uniform vec3 horizon_color = vec3(0.66, 0.74, 0.80);
uniform vec3 haze_color = vec3(0.92, 0.80, 0.62);
uniform vec3 ground_color = vec3(0.30, 0.33, 0.30);
uniform float cloud_cover = 0.45;

float sky_hash(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float sky_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(sky_hash(i), sky_hash(i + vec2(1.0, 0.0)), u.x),
             mix(sky_hash(i + vec2(0.0, 1.0)), sky_hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float sky_clouds(vec2 p) {
  float v = 0.0;
  float a = 0.5;
  for (int k = 0; k < 4; ++k) {
    v += a * sky_noise(p);
    p = p * 2.03 + vec2(7.1, 3.7);
    a *= 0.5;
  }
  return v;
}

void sky() {
  vec3 dir = EYEDIR;  // already of unit length
  float up = dir.y;
  vec3 sun = SUN_ENERGY > 0.0 ? normalize(SUN_DIRECTION) : vec3(0.0, 1.0, 0.0);
  float toward_sun = max(dot(dir, sun), 0.0);
  // Small whole powers as products: cheaper than pow() on a software rasteriser.
  float t2 = toward_sun * toward_sun, t8 = t2 * t2 * t2 * t2;

  vec3 c;
  if (up >= 0.0) {
    c = mix(horizon_color, zenith_color, pow(up, 0.55));
    // The haze warms toward the sun and near the horizon.
    float low = (1.0 - up) * (1.0 - up);
    float haze = low * low * low * (0.35 + 0.65 * t2 * toward_sun);
    c = mix(c, haze_color, clamp(haze, 0.0, 1.0));
    // Clouds on a flat layer overhead, drifting slowly, thinning at the horizon
    // (none below 0.02). A loop run at most once, not an if: the rasteriser skips
    // a loop for a group of pixels none of which needs it.
    float cloud = 0.0;
    for (int once = 0; once < 1 && up > 0.02; ++once) {
      vec2 layer = dir.xz / max(up, 0.08) * 1.6 + vec2(TIME * 0.004, TIME * 0.0015);
      cloud = smoothstep(1.0 - cloud_cover, 1.0, sky_clouds(layer)) * smoothstep(0.02, 0.25, up);
    }
    vec3 lit = mix(vec3(0.86, 0.88, 0.90), vec3(1.0, 0.93, 0.82), toward_sun);
    c = mix(c, lit, cloud * 0.75);
  } else {
    c = mix(horizon_color, ground_color, clamp(-up * 5.0, 0.0, 1.0));
  }
  if (SUN_ENERGY > 0.0) {
    c += SUN_COLOR * SUN_ENERGY * (pow(toward_sun, 900.0) * 14.0 + t8 * t8 * t8 * 0.35);
  }
  COLOR = c;
}

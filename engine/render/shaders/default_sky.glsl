// The sky drawn when an environment asks for a sky without a usable shader.
uniform vec3 horizon_color = vec3(0.62, 0.72, 0.82);
uniform vec3 zenith_color = vec3(0.18, 0.36, 0.66);
uniform vec3 ground_color = vec3(0.22, 0.22, 0.24);

void sky() {
  float y = EYEDIR.y;
  vec3 c = y >= 0.0 ? mix(horizon_color, zenith_color, pow(clamp(y, 0.0, 1.0), 0.6))
                    : mix(horizon_color, ground_color, clamp(-y * 4.0, 0.0, 1.0));
  if (SUN_ENERGY > 0.0) {
    float d = max(dot(EYEDIR, normalize(SUN_DIRECTION)), 0.0);
    c += SUN_COLOR * SUN_ENERGY * (pow(d, 800.0) * 8.0 + pow(d, 12.0) * 0.25);
  }
  COLOR = c;
}

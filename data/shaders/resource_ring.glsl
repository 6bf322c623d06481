// The glow marker's ground ring: a thin bright circle with a soft halo, breathing in
// radius and strength. Drawn additive and unshaded over a square whose texture
// coordinates run 0..1 edge to edge (d = 1 at the edge midpoints).
uniform vec4 tint;         // sRGB
uniform float brilliance;  // emission strength
uniform float phase;       // per marker, so neighbours pulse out of step

vec3 ring_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void fragment() {
  float d = 2.0 * distance(UV, vec2(0.5));
  float pulse = 0.65 + 0.35 * sin(2.3 * TIME + phase);
  float radius = 0.76 + 0.035 * sin(1.7 * TIME + phase);
  float off = abs(d - radius);
  float band = 1.0 - smoothstep(0.02, 0.065, off);
  float halo = 0.28 * (1.0 - smoothstep(0.055, 0.19, off));
  vec3 c = ring_linear(tint.rgb);
  ALBEDO = c;
  EMISSION = c * brilliance;
  ALPHA = (0.75 * band + halo) * pulse;
  UNSHADED = true;
}

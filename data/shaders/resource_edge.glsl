// The glow marker's rim: a second pass over the resource's meshes, pushed out along
// the normals and drawn from the back faces only, so a soft pulsing edge shows
// around the silhouette.
uniform vec4 tint;         // sRGB
uniform float brilliance;  // emission strength
uniform float phase;       // per marker

vec3 edge_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void vertex() {
  VERTEX += NORMAL * 0.018;
}

void fragment() {
  vec3 c = edge_linear(tint.rgb);
  ALBEDO = c;
  EMISSION = c * brilliance;
  ALPHA = 0.15 + 0.24 * (0.5 + 0.5 * sin(2.3 * TIME + phase));
  UNSHADED = true;
}

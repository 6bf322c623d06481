// The glow marker's rim: a second pass over the resource's meshes, pushed out along
// the normals and drawn from the back faces only, so a soft pulsing edge shows
// around the silhouette.
uniform vec4 tint;         // sRGB
uniform float brilliance;  // emission strength

vec3 edge_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

void vertex() {
  VERTEX += NORMAL * 0.018;
  // Neighbouring markers pulse out of step: the phase follows where the object
  // stands (one material serves every marker of a kind), handed to fragment() in
  // the instance colour's alpha.
  INSTANCE_COLOR.a = 0.13 * MODEL_MATRIX[3].x + 0.09 * MODEL_MATRIX[3].z;
}

void fragment() {
  vec3 c = edge_linear(tint.rgb);
  ALBEDO = c;
  EMISSION = c * brilliance;
  ALPHA = 0.15 + 0.24 * (0.5 + 0.5 * sin(2.3 * TIME + INSTANCE_COLOR.a));
  UNSHADED = true;
}

// Canopies swaying in the wind. The weight grows with the vertex's height in its
// model's frame, so the top moves and the base stays put; the phase follows the
// world position, so neighbouring trees do not sway in step. Colour from the
// vertex colours.
uniform float roughness = 0.92;

void vertex() {
  float w = clamp(VERTEX.y * 0.5, 0.0, 1.0);
  vec3 world = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
  VERTEX.x += 0.025 * w * sin(1.15 * TIME + 0.7 * world.x + 0.45 * world.z);
  VERTEX.z += 0.012 * w * sin(0.85 * TIME + 0.5 * world.x);
}

void fragment() {
  ALBEDO = COLOR.rgb * INSTANCE_COLOR.rgb;
  ALPHA = COLOR.a * INSTANCE_COLOR.a;
  ROUGHNESS = roughness;
}

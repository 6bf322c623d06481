// The river's surface: a gentle bob along the current and slow ripples that tint the
// water and tilt its normal. Drawn alpha-blended from both sides.
void vertex() {
  vec3 world = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
  VERTEX.y += 0.012 * sin(2.5 * world.z + TIME);
}

void fragment() {
  vec3 p = WORLD_POSITION;
  float r = sin(5.0 * p.x + 0.5 * TIME) * sin(3.0 * p.z - 1.2 * TIME);
  ALBEDO = vec3(0.12, 0.39, 0.38) + vec3(0.05 * r);
  ROUGHNESS = 0.16;
  METALLIC = 0.18;
  ALPHA = 0.56;
  NORMAL = normalize(vec3(0.07 * r, 1.0, 0.05 * r));
}

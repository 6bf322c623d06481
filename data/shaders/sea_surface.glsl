// The sea: two slow swells along x and z, a fine moving interference between deep
// teal and light turquoise, see-through from above and darker from below.
void vertex() {
  vec3 world = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
  VERTEX.y += 0.06 * sin(0.35 * world.x + 0.9 * TIME) + 0.05 * sin(0.42 * world.z + 1.1 * TIME);
}

void fragment() {
  vec3 p = WORLD_POSITION;
  float a = sin(1.7 * p.x + 0.8 * TIME) + sin(1.3 * p.z - 0.6 * TIME);
  float b = sin(0.9 * (p.x + p.z) + 0.4 * TIME);
  float mixv = 0.5 + 0.25 * a * b;
  vec3 deep = vec3(0.03, 0.30, 0.36);
  vec3 light = vec3(0.25, 0.78, 0.76);
  vec3 colour = mix(deep, light, clamp(mixv, 0.0, 1.0));
  float tilt = 0.06 * a;
  if (FRONT_FACING) {
    ALBEDO = colour;
    ALPHA = 0.45;
  } else {
    ALBEDO = colour * 0.55;
    ALPHA = 0.7;
  }
  ROUGHNESS = 0.12;
  METALLIC = 0.2;
  NORMAL = normalize(vec3(tilt, 1.0, 0.05 * b));
}

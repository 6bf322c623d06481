// The island's ground: soil inland, sand toward the sea with ripples and, under
// water, moving caustics; snow on the heights in winter. The seasons set
// season_tint and winter_snow on every material that declares them.
uniform vec3 season_tint = vec3(1.0, 1.0, 1.0);
uniform float winter_snow = 0.0;
uniform sampler2D soil;

void fragment() {
  vec3 p = WORLD_POSITION;
  vec3 detail = texture(soil, p.xz * 0.4).rgb;
  vec3 land = detail * vec3(0.68, 0.92, 0.62);
  vec3 sand = vec3(0.67, 0.63, 0.50) * (0.8 + 0.3 * detail.r);
  sand += vec3(0.035 * sin(5.0 * p.x + sin(1.7 * p.z)));
  float m = max(0.0, sin(2.2 * p.x + 0.7 * TIME) * sin(2.6 * p.z - 0.5 * TIME));
  m *= m;  // m to the 8th by squaring: cheaper than a power per pixel
  m *= m;
  m *= m;
  sand += vec3(0.09 * m * (1.0 - smoothstep(-0.7, -0.3, p.y)));
  vec3 color = mix(land * season_tint, sand, smoothstep(5.0, 18.0, p.z));
  color = mix(color, vec3(0.85, 0.91, 0.95), winter_snow * smoothstep(2.0, 8.0, p.y));
  ALBEDO = color;
  ROUGHNESS = 0.95;
}

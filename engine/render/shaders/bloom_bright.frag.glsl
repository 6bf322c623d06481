// Keeps what is brighter than the threshold (plus a share of everything: bloom),
// downsampled with a small box filter.
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;
uniform float u_threshold;
uniform float u_bloom;
uniform float u_strength;
out vec4 frag_color;
void main() {
  vec3 c = vec3(0.0);
  c += texture(u_source, v_uv + u_texel * vec2(-0.5, -0.5)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(0.5, -0.5)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(-0.5, 0.5)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(0.5, 0.5)).rgb;
  c *= 0.25;
  vec3 bright = max(c - vec3(u_threshold), vec3(0.0)) * u_strength + c * u_bloom;
  frag_color = vec4(bright, 1.0);
}

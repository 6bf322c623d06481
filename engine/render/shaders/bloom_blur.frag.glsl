// One axis of the glow's blur: the whole chain of Gaussian passes as one kernel,
// two texels per bilinear fetch (see bloom_kernel.h). TAPS: fetches either side.
#define MAX_TAPS 16
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_step;  // one texel along the axis
uniform float u_centre;
uniform vec2 u_tap[MAX_TAPS];  // offset in texels, weight
out vec4 frag_color;
void main() {
  vec3 c = texture(u_source, v_uv).rgb * u_centre;
  for (int i = 0; i < TAPS && i < MAX_TAPS; ++i) {
    vec2 d = u_step * u_tap[i].x;
    c += (texture(u_source, v_uv + d).rgb + texture(u_source, v_uv - d).rgb) * u_tap[i].y;
  }
  frag_color = vec4(c, 1.0);
}

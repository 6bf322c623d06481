// One direction of a separable Gaussian blur.
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_step;
out vec4 frag_color;
void main() {
  const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
  vec3 c = texture(u_source, v_uv).rgb * w[0];
  for (int i = 1; i < 5; ++i) {
    c += texture(u_source, v_uv + u_step * float(i)).rgb * w[i];
    c += texture(u_source, v_uv - u_step * float(i)).rgb * w[i];
  }
  frag_color = vec4(c, 1.0);
}

out vec2 v_uv;
// 1 draws upside down: render targets keep their top row first, like images.
uniform int u_flip_y;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  vec2 ndc = p * 2.0 - 1.0;
  if (u_flip_y != 0) ndc.y = -ndc.y;
  gl_Position = vec4(ndc, 0.0, 1.0);
}

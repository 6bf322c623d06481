in vec2 v_ndc;
out vec4 frag_color;
void main() {
  vec4 p = INV_PROJECTION_MATRIX * vec4(v_ndc, 1.0, 1.0);
  vec3 dir_view = normalize(p.xyz / p.w);
  EYEDIR = normalize(mat3(INV_VIEW_MATRIX) * dir_view);
  SCREEN_UV = v_ndc * 0.5 + 0.5;
  POSITION = CAMERA_POSITION;
  COLOR = vec3(0.0);
  sky();
  frag_color = vec4(max(COLOR, vec3(0.0)), 1.0);
}

layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;
layout(location = 6) in mat4 a_instance;
layout(location = 10) in vec4 a_instance_color;

uniform mat4 u_model;
uniform int u_billboard;
uniform int u_fixed_size;
#ifdef SKINNED
uniform sampler2D u_bones;  // four RGBA32F texels (matrix columns) per joint row
#endif

out vec3 v_world_pos;
out vec3 v_local_pos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_instance_color;

#ifdef SKINNED
mat4 joint_matrix(uint j) {
  int r = min(int(j), textureSize(u_bones, 0).y - 1);  // a bad index reads the last joint
  return mat4(texelFetch(u_bones, ivec2(0, r), 0), texelFetch(u_bones, ivec2(1, r), 0),
              texelFetch(u_bones, ivec2(2, r), 0), texelFetch(u_bones, ivec2(3, r), 0));
}
#endif

void main() {
  VERTEX = a_position;
  NORMAL = a_normal;
  UV = a_uv;
  COLOR = a_color;
  INSTANCE_COLOR = a_instance_color;
#ifdef SKINNED
  mat4 skin = joint_matrix(a_joints.x) * a_weights.x + joint_matrix(a_joints.y) * a_weights.y +
              joint_matrix(a_joints.z) * a_weights.z + joint_matrix(a_joints.w) * a_weights.w;
  float wsum = a_weights.x + a_weights.y + a_weights.z + a_weights.w;
  if (wsum > 0.0) {
    skin /= wsum;
    VERTEX = (skin * vec4(VERTEX, 1.0)).xyz;
    NORMAL = mat3(skin) * NORMAL;
  }
#endif
#ifdef NODE_MODEL
  MODEL_MATRIX = u_model * a_instance;
#else
  MODEL_MATRIX = a_instance;  // u_model is the identity: no matrix product per vertex
#endif
#ifdef BILLBOARD
  if (u_billboard != 0) {
    vec3 s = vec3(length(MODEL_MATRIX[0].xyz), length(MODEL_MATRIX[1].xyz), length(MODEL_MATRIX[2].xyz));
    if (u_fixed_size != 0) s *= max(0.0, -(VIEW_MATRIX * vec4(MODEL_MATRIX[3].xyz, 1.0)).z);
    mat3 cam = mat3(INV_VIEW_MATRIX);
    MODEL_MATRIX = mat4(vec4(cam[0] * s.x, 0.0), vec4(cam[1] * s.y, 0.0), vec4(cam[2] * s.z, 0.0), MODEL_MATRIX[3]);
  }
#endif
  LOCAL_POSITION = VERTEX;
#ifdef HAS_VERTEX_HOOK
  vertex();
#endif
  vec4 world = MODEL_MATRIX * vec4(VERTEX, 1.0);
  v_world_pos = world.xyz;
  v_local_pos = LOCAL_POSITION;
  // Inverse transpose of a rotation-and-scale basis without a matrix inverse:
  // M (n / s^2) = R S^-1 n.
  mat3 m3 = mat3(MODEL_MATRIX);
  vec3 s2 = max(vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2])), vec3(1e-12));
  v_normal = m3 * (NORMAL / s2);
  v_uv = UV;
  v_color = COLOR;
  v_instance_color = INSTANCE_COLOR;
  gl_Position = PROJECTION_MATRIX * (VIEW_MATRIX * world);  // not a matrix product per vertex
}

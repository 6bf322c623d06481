// Engine-provided values, shared by every scene, sky and user shader. One block per
// pass, filled once per frame.
layout(std140) uniform Frame {
  mat4 VIEW_MATRIX;
  mat4 PROJECTION_MATRIX;
  mat4 INV_VIEW_MATRIX;
  mat4 INV_PROJECTION_MATRIX;
  mat4 u_shadow_matrix;       // world -> shadow map texture space [0, 1]
  vec4 u_camera_time;         // xyz camera position, w TIME
  vec4 u_sun_direction;       // xyz toward the sun, w energy (0: no sun)
  vec4 u_sun_color;           // rgb linear, w 1 when the sun casts shadows
  vec4 u_ambient;             // rgb linear x energy
  vec4 u_fog;                 // rgb linear fog colour, w density (0: no fog)
  vec4 u_fog_sun;             // w sun scatter amount
  vec4 u_viewport;            // width, height, 1 / width, 1 / height
  vec4 u_shadow_params;       // texel size, depth bias, normal bias (m), max distance
  vec4 u_fill_direction[3];   // unshadowed directional lights: xyz toward, w energy
  vec4 u_fill_color[3];       // rgb linear
};

#define TIME (u_camera_time.w)
#define CAMERA_POSITION (u_camera_time.xyz)
#define SUN_DIRECTION (u_sun_direction.xyz)
#define SUN_ENERGY (u_sun_direction.w)
#define SUN_COLOR (u_sun_color.rgb)
#define VIEWPORT_SIZE (u_viewport.xy)

in vec3 v_world_pos;
in vec3 v_local_pos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_instance_color;  // one value per instance: nothing to interpolate

#define MAX_OMNI 8
uniform int u_omni_count;
uniform vec4 u_omni_pos_range[MAX_OMNI];   // xyz position, w range
uniform vec4 u_omni_color_atten[MAX_OMNI]; // rgb linear x energy, w attenuation exponent
uniform float u_fade;                      // 1 drawn, 0 gone (visibility range fade)
uniform int u_blend_mode;                  // 0 opaque, 1 alpha, 2 additive
uniform sampler2DShadow u_shadow_map;

out vec4 frag_color;

float vm_bayer4(vec2 p) {
  ivec2 q = ivec2(mod(p, 4.0));
  int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
  return (float(m[q.y * 4 + q.x]) + 0.5) / 16.0;
}

float vm_sun_shadow(vec3 world, vec3 n) {
  if (u_sun_color.w < 0.5) return 1.0;
  float dist = length(world - CAMERA_POSITION);
  float max_d = u_shadow_params.w;
  if (dist > max_d) return 1.0;
  vec3 p = world + n * u_shadow_params.z;
  vec4 sc = u_shadow_matrix * vec4(p, 1.0);
  if (sc.x <= 0.0 || sc.x >= 1.0 || sc.y <= 0.0 || sc.y >= 1.0 || sc.z >= 1.0) return 1.0;
  float t = u_shadow_params.x;
  // Four filtered taps 0.75 texel off the centre: about the penumbra of a 3 x 3
  // grid of taps, at less than half the lookups.
  float z = sc.z - u_shadow_params.y;
  float o = 0.75 * t;
  float s = 0.25 * (texture(u_shadow_map, vec3(sc.xy + vec2(-o, -o), z)) + texture(u_shadow_map, vec3(sc.xy + vec2(o, -o), z)) +
                    texture(u_shadow_map, vec3(sc.xy + vec2(-o, o), z)) + texture(u_shadow_map, vec3(sc.xy + vec2(o, o), z)));
  return mix(s, 1.0, smoothstep(max_d * 0.85, max_d, dist));
}

vec3 vm_light(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 diffuse, vec3 specular, float shininess, float spec_k) {
  float ndl = max(dot(n, l), 0.0);
  if (ndl <= 0.0) return vec3(0.0);
  vec3 h = normalize(l + v);
  float highlight = pow(max(dot(n, h), 0.0), shininess) * spec_k;
  return radiance * ndl * (diffuse + specular * highlight);
}

void main() {
#ifdef FADED
  if (u_fade < 1.0 && u_fade < vm_bayer4(gl_FragCoord.xy)) discard;
#endif
  WORLD_POSITION = v_world_pos;
  LOCAL_POSITION = v_local_pos;
  FRONT_FACING = gl_FrontFacing;
  NORMAL = normalize(v_normal);
  if (!gl_FrontFacing) NORMAL = -NORMAL;
  UV = v_uv;
  COLOR = v_color;
  INSTANCE_COLOR = v_instance_color;
  VIEW = normalize(CAMERA_POSITION - v_world_pos);
  FRAGCOORD = gl_FragCoord;
  SCREEN_UV = gl_FragCoord.xy * u_viewport.zw;
  ALBEDO = vec3(1.0);
  ALPHA = 1.0;
  EMISSION = vec3(0.0);
  ROUGHNESS = 1.0;
  METALLIC = 0.0;
  UNSHADED = false;
#ifdef HAS_FRAGMENT_HOOK
  fragment();
#endif
#ifdef DEPTH_PASS
  frag_color = vec4(1.0);
  return;
#else
  vec3 color;
#ifdef RENDER_UNSHADED
  UNSHADED = true;
#endif
  if (UNSHADED) {
    color = ALBEDO;
  } else {
    vec3 n = normalize(NORMAL);
    vec3 v = VIEW;
    float rough = clamp(ROUGHNESS, 0.02, 1.0);
    float metal = clamp(METALLIC, 0.0, 1.0);
    vec3 diffuse = ALBEDO * (1.0 - metal);
    vec3 specular = mix(vec3(0.04), ALBEDO, metal);
    float shininess = exp2(11.0 * (1.0 - rough) + 1.0);
    float spec_k = (1.0 - rough) * (1.0 - rough) * (shininess + 8.0) / 25.0;
    color = u_ambient.rgb * (diffuse + specular * 0.5);
    if (SUN_ENERGY > 0.0) {
      vec3 l = normalize(SUN_DIRECTION);
#ifdef SUN_SHADOWS
      float sh = vm_sun_shadow(WORLD_POSITION, n);
#else
      float sh = 1.0;
#endif
      color += vm_light(n, v, l, SUN_COLOR * SUN_ENERGY * sh, diffuse, specular, shininess, spec_k);
    }
#ifdef FILL_LIGHTS
    for (int i = 0; i < 3; ++i)
      if (u_fill_direction[i].w > 0.0)
        color += vm_light(n, v, normalize(u_fill_direction[i].xyz), u_fill_color[i].rgb * u_fill_direction[i].w, diffuse,
                          specular, shininess, spec_k);
#endif
#ifdef OMNI_LIGHTS
    // First the lights in reach of this pixel (a cheap test), then the shading
    // loop over those only: a software rasteriser runs a loop as long as one pixel
    // of its group still needs it, so far from the lights it ends at once.
    int reach = 0;
    for (int i = 0; i < u_omni_count && i < MAX_OMNI; ++i) {
      vec3 d = u_omni_pos_range[i].xyz - WORLD_POSITION;
      float range = u_omni_pos_range[i].w;
      if (dot(d, d) < range * range) reach |= 1 << i;
    }
    while (reach != 0) {
      int low = reach & -reach;  // the lowest light left (GLSL 3.3 has no findLSB)
      int i = int(log2(float(low)) + 0.5);
      reach ^= low;
      vec3 d = u_omni_pos_range[i].xyz - WORLD_POSITION;
      float dist = length(d);
      float range = u_omni_pos_range[i].w;
      float att = pow(max(1.0 - dist / range, 0.0), u_omni_color_atten[i].w);
      color += vm_light(n, v, d / max(dist, 1e-4), u_omni_color_atten[i].rgb * att, diffuse, specular, shininess, spec_k);
    }
#endif
  }
  color += EMISSION;
#ifdef FOG
  if (u_fog.w > 0.0) {
    float dist = length(WORLD_POSITION - CAMERA_POSITION);
    float f = 1.0 - exp(-u_fog.w * dist);
    vec3 fc = u_fog.rgb;
    if (u_fog_sun.w > 0.0 && SUN_ENERGY > 0.0) {
      float toward = max(dot(-VIEW, normalize(SUN_DIRECTION)), 0.0);
      toward *= toward;  // to the 8th by squaring: cheaper than a power per pixel
      toward *= toward;
      toward *= toward;
      fc = mix(fc, SUN_COLOR * SUN_ENERGY, clamp(u_fog_sun.w * toward, 0.0, 1.0));
    }
    if (u_blend_mode == 2)
      color *= 1.0 - f;
    else
      color = mix(color, fc, f);
  }
#endif
  frag_color = vec4(color, clamp(ALPHA, 0.0, 1.0));
#endif
}

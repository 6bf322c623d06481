// The standard material as a fragment() hook: albedo colour and texture, vertex
// colours, normal maps (derivative-based, no tangents needed), world triplanar
// mapping, emission, roughness and metallic. The renderer compiles one variant per
// set of features in use (STD_* defines), so unused paths cost nothing.
uniform vec4 u_albedo;  // linear
uniform int u_use_albedo_tex;
uniform sampler2D u_albedo_tex;
uniform int u_use_normal_tex;
uniform sampler2D u_normal_tex;
uniform float u_normal_strength;
uniform int u_vertex_color;
uniform float u_roughness;
uniform float u_metallic;
uniform vec3 u_emission;  // linear, times energy
uniform int u_unshaded;
uniform int u_triplanar;
uniform float u_triplanar_scale;
uniform vec2 u_uv_scale;

vec3 vm_perturb_normal(vec3 n, vec3 p, vec2 uv, vec3 tn) {
  vec3 dp1 = dFdx(p), dp2 = dFdy(p);
  vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float m = max(dot(t, t), dot(b, b));
  if (m <= 1e-20) return n;
  float inv = inversesqrt(m);
  return normalize(mat3(t * inv, b * inv, n) * tn);
}

// Normal maps point +Y up the picture (OpenGL style); images are stored top row
// first, so v grows down the picture and y turns around.
vec3 vm_unpack_normal(vec4 texel) {
  vec3 tn = texel.xyz * 2.0 - 1.0;
  tn.y = -tn.y;
  tn.xy *= u_normal_strength;
  return tn;
}

void fragment() {
  vec4 base = u_albedo * INSTANCE_COLOR;
#ifdef STD_VERTEX_COLOR
  base *= COLOR;  // otherwise the vertex colours are not even interpolated
#endif
  vec3 n = NORMAL;
#if defined(STD_TRIPLANAR) && defined(STD_TRIPLANAR_AXIS)
  {
    // Every normal of the draw lies near an axis, and all of a triangle's near the
    // same one: the other two projections would weigh next to nothing.
    vec3 a = abs(n);
    bool along_x = a.x >= a.y && a.x >= a.z, along_y = !along_x && a.y >= a.z;
    vec3 p = WORLD_POSITION * u_triplanar_scale;
    vec2 uv = along_x ? p.zy : (along_y ? p.xz : p.xy);
#ifdef STD_ALBEDO_TEX
    base *= texture(u_albedo_tex, uv);
#endif
#ifdef STD_NORMAL_TEX
    {
      // The whiteout blend below with that projection alone.
      vec3 t = vm_unpack_normal(texture(u_normal_tex, uv));
      n = normalize(along_x ? vec3(abs(t.z) * n.x, t.y + n.y, t.x + n.z)
                  : along_y ? vec3(t.x + n.x, abs(t.z) * n.y, t.y + n.z)
                            : vec3(t.x + n.x, t.y + n.y, abs(t.z) * n.z));
    }
#endif
  }
#elif defined(STD_TRIPLANAR)
  {
    vec3 w = pow(abs(n), vec3(4.0));
    w /= max(w.x + w.y + w.z, 1e-5);
    vec3 p = WORLD_POSITION * u_triplanar_scale;
#ifdef STD_ALBEDO_TEX
    base *= texture(u_albedo_tex, p.zy) * w.x + texture(u_albedo_tex, p.xz) * w.y + texture(u_albedo_tex, p.xy) * w.z;
#endif
#ifdef STD_NORMAL_TEX
    {
      // Whiteout blend of the three projected normal maps.
      vec3 tx = vm_unpack_normal(texture(u_normal_tex, p.zy));
      vec3 ty = vm_unpack_normal(texture(u_normal_tex, p.xz));
      vec3 tz = vm_unpack_normal(texture(u_normal_tex, p.xy));
      tx = vec3(tx.xy + n.zy, abs(tx.z) * n.x);
      ty = vec3(ty.xy + n.xz, abs(ty.z) * n.y);
      tz = vec3(tz.xy + n.xy, abs(tz.z) * n.z);
      n = normalize(tx.zyx * w.x + ty.xzy * w.y + tz.xyz * w.z);
    }
#endif
  }
#else
  vec2 uv = UV * u_uv_scale;
#ifdef STD_ALBEDO_TEX
  base *= texture(u_albedo_tex, uv);
#endif
#ifdef STD_NORMAL_TEX
  n = vm_perturb_normal(n, WORLD_POSITION, uv, normalize(vm_unpack_normal(texture(u_normal_tex, uv))));
#endif
#endif
  NORMAL = n;
  ALBEDO = base.rgb;
  ALPHA = base.a;
  ROUGHNESS = u_roughness;
  METALLIC = u_metallic;
  EMISSION = u_emission;
#ifdef STD_UNSHADED
  UNSHADED = true;
#else
  UNSHADED = false;
#endif
}

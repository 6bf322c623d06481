// HDR to display: exposure, bloom, tone mapping, then sRGB encoding.
in vec2 v_uv;
uniform sampler2D u_hdr;
uniform sampler2D u_glow;
uniform int u_glow_enabled;
uniform float u_glow_intensity;
uniform float u_exposure;
uniform float u_white;
uniform int u_tonemap;     // 0 linear, 1 filmic, 2 aces
uniform int u_encode_srgb; // 0 when the target converts by itself
out vec4 frag_color;

vec3 vm_filmic_curve(vec3 x) {
  const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

vec3 vm_filmic(vec3 c, float white) {
  const float bias = 2.0;
  return vm_filmic_curve(c * bias) / vm_filmic_curve(vec3(max(white, 1.0) * bias));
}

vec3 vm_aces(vec3 x) {
  const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
  return (x * (a * x + b)) / (x * (c * x + d) + e);
}

vec3 vm_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
  vec4 hdr = texture(u_hdr, v_uv);
  vec3 c = hdr.rgb;
  if (u_glow_enabled != 0) c += texture(u_glow, v_uv).rgb * u_glow_intensity;
  c *= u_exposure;
  if (u_tonemap == 1)
    c = vm_filmic(c, u_white);
  else if (u_tonemap == 2)
    c = vm_aces(c);
  c = clamp(c, 0.0, 1.0);
  frag_color = vec4(u_encode_srgb != 0 ? vm_srgb(c) : c, clamp(hdr.a, 0.0, 1.0));
}

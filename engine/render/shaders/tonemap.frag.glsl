// HDR to display: exposure, bloom, tone mapping, then sRGB encoding. One program per
// choice (TONEMAP 0 linear, 1 filmic, 2 aces; GLOW; ENCODE_SRGB when the target does
// not convert by itself; TINT): a software rasteriser would run every branch per pixel.
in vec2 v_uv;
uniform sampler2D u_hdr;
uniform sampler2D u_glow;
uniform float u_glow_intensity;
uniform float u_exposure;
uniform float u_white_scale;  // filmic: 1 / curve(white), worked out once per frame
uniform vec4 u_tint;  // TINT: premultiplied and encoded, blended over as the interface would
out vec4 frag_color;

// The renderer's filmic_curve(), with the exposure bias of 2.
vec3 vm_filmic(vec3 c) {
  const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
  vec3 x = c * 2.0;
  return (((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F) * u_white_scale;
}

vec3 vm_aces(vec3 x) {
  const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
  return (x * (a * x + b)) / (x * (c * x + d) + e);
}

// The sRGB curve from three square roots (within 0.4 / 255 of the exact power),
// much cheaper than a power per channel.
vec3 vm_srgb(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  vec3 curve = 0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3;
  return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

void main() {
  // The HDR target has the output's size: one texel per pixel.
  vec4 hdr = texelFetch(u_hdr, ivec2(v_uv * vec2(textureSize(u_hdr, 0))), 0);
  vec3 c = hdr.rgb;
#ifdef GLOW
  c += texture(u_glow, v_uv).rgb * u_glow_intensity;
#endif
  c *= u_exposure;
#if TONEMAP == 1
  c = vm_filmic(c);
#elif TONEMAP == 2
  c = vm_aces(c);
#endif
  c = clamp(c, 0.0, 1.0);
#ifdef ENCODE_SRGB
  c = vm_srgb(c);
#endif
  float a = clamp(hdr.a, 0.0, 1.0);
#ifdef TINT
  c = c * (1.0 - u_tint.a) + u_tint.rgb;
  a = u_tint.a + a * (1.0 - u_tint.a);
#endif
  frag_color = vec4(c, a);
}

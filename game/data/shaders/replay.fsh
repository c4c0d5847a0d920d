// A worn tape: the colour channels drift apart a little, scan lines darken every other row and
// a faint band rolls down the picture with time.
void main() {
  float drift = 1.5 / max(resolution.x, 1.0);
  vec4 base = texture(tw_BaseTexture, v_uv);
  float r = texture(tw_BaseTexture, v_uv + vec2(drift, 0.0)).r;
  float b = texture(tw_BaseTexture, v_uv - vec2(drift, 0.0)).b;
  float row = floor(v_uv.y * resolution.y);
  float scan = mod(row, 2.0) < 1.0 ? 1.0 : 0.85;
  float band = 1.0 + 0.08 * smoothstep(0.96, 1.0, sin(v_uv.y * 3.0 - time * 0.5));
  out_Colour = vec4(r, base.g, b, base.a) * scan * band * v_col;
}

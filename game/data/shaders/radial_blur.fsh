// A zoom blur around mouse_pos (in pixels): quality samples along the ray towards the centre,
// radial_blur_offset of the way at most, added onto the picture at radial_brightness.
void main() {
  vec2 centre = mouse_pos / max(resolution, vec2(1.0));
  vec2 towards = centre - v_uv;
  int steps = int(clamp(quality, 1.0, 64.0));
  vec4 sum = vec4(0.0);
  for (int i = 0; i < steps; ++i) {
    float t = radial_blur_offset * float(i) / float(steps);
    sum += texture(tw_BaseTexture, v_uv + towards * t);
  }
  vec4 base = texture(tw_BaseTexture, v_uv);
  out_Colour = vec4(base.rgb + sum.rgb / float(steps) * radial_brightness, base.a) * v_col;
}

// Rows slide sideways along a sine: wave_amount waves over the picture's height, moving with
// time at wave_speed, wave_distortion pixels at their widest.
void main() {
  float phase = v_uv.y * wave_amount + time * wave_speed;
  float shift = sin(phase) * wave_distortion / max(resolution.x, 1.0);
  out_Colour = texture(tw_BaseTexture, vec2(v_uv.x + shift, v_uv.y)) * v_col;
}

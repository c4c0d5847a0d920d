#version 330 core
layout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
out vec2 v_uv;
out vec4 v_col;
void main() {
  gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4];
  v_uv = in_TextureCoord;
  v_col = in_Colour;
}

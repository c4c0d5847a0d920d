// The distance-field text shader "__kx_sdf_shader": a SHDR record whose vertex and pixel blobs
// carry GLSL 330 source in their bytecode slot, with the reflection records the shader table
// reads (constant buffers, uniforms, samplers, vertex inputs).
#include <cstring>
#include <string>

#include "tools/datafile_writer/writer_context.h"

namespace {

// Positions go through the world-view-projection matrix, the fifth of the transform slots.
// Matrices are row-major, as the engine keeps them: type 2 records are never transposed.
const char kSdfVertex[] = R"(#version 330 core
layout(std140, row_major) uniform tw_VS_Transforms { mat4 tw_Matrices[5]; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
void main() {
  gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4];
  v_Colour = in_Colour;
  v_TexCoord = in_TextureCoord;
}
)";

// The page's alpha is the distance field, 0.5 on the outline; the edge is smoothed over about
// one screen pixel whatever the scale the text is drawn at.
const char kSdfPixel[] = R"(#version 330 core
uniform sampler2D tw_BaseTexture;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 out_Colour;
void main() {
  float d = texture(tw_BaseTexture, v_TexCoord).a;
  float w = max(fwidth(d) * 0.5, 1.0 / 255.0);
  out_Colour = vec4(v_Colour.rgb, v_Colour.a * smoothstep(0.5 - w, 0.5 + w, d));
}
)";

constexpr uint32_t kShaderType = 2;  // not 1: type 1 transposes matrices, our GLSL reads them row-major
constexpr uint32_t kTypeMatrix = 5;

struct Blob {
  ByteWriter b;
  std::string names;  // appended after the records; offsets patched once known
  struct NameRef {
    size_t at;
    size_t offset;
  };
  std::vector<NameRef> refs;
  void Name(const std::string& text) {
    refs.push_back({b.Placeholder(), names.size()});
    names += text;
    names.push_back('\0');
  }
};

// Header (13 words), then constant-buffer, uniform, sampler and input records, the GLSL source
// with its NUL, then the names.
std::vector<uint8_t> MakeBlob(bool vertex) {
  Blob blob;
  ByteWriter& b = blob.b;
  const uint32_t cbuffers = vertex ? 1 : 0, uniforms = vertex ? 1 : 0, samplers = vertex ? 0 : 1,
                 inputs = vertex ? 3 : 0;
  const char* source = vertex ? kSdfVertex : kSdfPixel;
  const uint32_t sourceSize = static_cast<uint32_t>(std::strlen(source) + 1);
  const uint32_t cbAt = 52, uAt = cbAt + 20 * cbuffers, sAt = uAt + 32 * uniforms, inAt = sAt + 12 * samplers,
                 codeAt = inAt + 20 * inputs;
  for (uint32_t w : {0u, cbuffers, uniforms, samplers, 0u, inputs, sourceSize, cbuffers ? cbAt : 0u,
                     uniforms ? uAt : 0u, samplers ? sAt : 0u, 0u, inputs ? inAt : 0u, codeAt})
    b.U32(w);
  if (vertex) {
    blob.Name("tw_VS_Transforms");  // constant buffer: name, slot, two unused words, size
    for (uint32_t w : {0u, 0u, 0u, 5u * 64u}) b.U32(w);
    blob.Name("tw_Matrices");  // uniform: name, buffer, offset, size, type, columns, rows, elements
    for (uint32_t w : {0u, 0u, 5u * 64u, kTypeMatrix, 4u, 4u, 5u}) b.U32(w);
    const char* semantics[3] = {"POSITION", "COLOR", "TEXCOORD"};
    for (const char* s : semantics) {
      blob.Name(s);
      for (int i = 0; i < 4; ++i) b.U32(0);  // semantic index 0, three unused words
    }
  } else {
    blob.Name("tw_BaseTexture");  // sampler: name, register, one unused word
    b.U32(0);
    b.U32(0);
  }
  b.Raw(source, sourceSize);
  const size_t namesAt = b.Position();
  b.Raw(blob.names.data(), blob.names.size());
  for (const Blob::NameRef& r : blob.refs) b.PatchU32(r.at, static_cast<uint32_t>(namesAt + r.offset));
  return b.Take();
}

}  // namespace

const char* SdfShader_VertexSource() { return kSdfVertex; }
const char* SdfShader_PixelSource() { return kSdfPixel; }

void WriteSdfShaderRecord(WriterContext& ctx) {
  ByteWriter& out = ctx.out;
  ctx.StringRef("__kx_sdf_shader");
  out.U32(kShaderType);
  size_t slots[8];
  for (size_t& s : slots) s = out.Placeholder();
  const char* attributes[3] = {"in_Position", "in_Colour", "in_TextureCoord"};
  out.U32(3);
  for (const char* a : attributes) ctx.StringRef(a);
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> blob = MakeBlob(i == 0);
    while (out.Position() % 4) out.U8(0);
    out.PatchU32(slots[6 + i], static_cast<uint32_t>(out.Position()));
    out.Raw(blob.data(), blob.size());
  }
}

void Chunk_SHDR_Sdf(WriterContext& ctx, const JsonValue& wanted) {
  if (!wanted.AsBool()) {
    ctx.out.U32(0);
    return;
  }
  ctx.out.U32(1);
  const size_t at = ctx.out.Placeholder();
  ctx.out.PatchU32(at, static_cast<uint32_t>(ctx.out.Position()));
  WriteSdfShaderRecord(ctx);
}

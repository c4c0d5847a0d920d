// The distance-field text shader the writer adds: its SHDR record as the shader table reads it,
// and its GLSL compiled and linked by the OpenGL driver on an EGL surfaceless context.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/gpu/gpu_services.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::string Text(const std::vector<uint8_t>& b, size_t at) { return reinterpret_cast<const char*>(b.data() + at); }

struct ParsedBlob {
  std::string source;
  std::vector<std::string> uniforms, samplers, inputs;
};

ParsedBlob Parse(const std::vector<uint8_t>& file, size_t blob) {
  ParsedBlob p;
  for (uint32_t i = 0; i < Word(file, blob + 8); ++i)
    p.uniforms.push_back(Text(file, blob + Word(file, blob + Word(file, blob + 32) + 32 * i)));
  for (uint32_t i = 0; i < Word(file, blob + 12); ++i)
    p.samplers.push_back(Text(file, blob + Word(file, blob + Word(file, blob + 36) + 12 * i)));
  for (uint32_t i = 0; i < Word(file, blob + 20); ++i)
    p.inputs.push_back(Text(file, blob + Word(file, blob + Word(file, blob + 44) + 20 * i)));
  const size_t code = blob + Word(file, blob + 48);
  p.source.assign(reinterpret_cast<const char*>(file.data() + code), Word(file, blob + 24) - 1);
  return p;
}

GLuint Compile(GLenum kind, const std::string& source, std::string* log) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  char buffer[1024] = {};
  glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
  *log += buffer;
  return ok ? s : 0;
}

TEST(SdfShader, WriterRecordCompilesAndLinks) {
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(DataFileWriter_Build(R"({"sdf_shader": true})", &file, &error)) << error;
  size_t shdr = 0;
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + Word(file, at + 4))
    if (std::memcmp(file.data() + at, "SHDR", 4) == 0) shdr = at + 8;
  ASSERT_NE(shdr, 0u);
  ASSERT_EQ(Word(file, shdr), 1u);
  const size_t record = Word(file, shdr + 4);
  EXPECT_EQ(Text(file, Word(file, record)), "__kx_sdf_shader");
  EXPECT_EQ(Word(file, record + 4), 2u);  // never transposed
  EXPECT_EQ(Word(file, record + 40), 3u);  // attributes
  const ParsedBlob vs = Parse(file, Word(file, record + 8 + 6 * 4));
  const ParsedBlob ps = Parse(file, Word(file, record + 8 + 7 * 4));
  EXPECT_EQ(vs.uniforms, std::vector<std::string>{"tw_Matrices"});
  EXPECT_EQ(vs.inputs, (std::vector<std::string>{"POSITION", "COLOR", "TEXCOORD"}));
  EXPECT_EQ(ps.samplers, std::vector<std::string>{"tw_BaseTexture"});

  GpuBackend* backend = GlBackend_Create(GlSurface_CreateEglSurfaceless());
  Gpu_InstallServices(backend);
  ASSERT_TRUE(GR_D3D_Init(16, 16, 0)) << "no OpenGL 3.3 core context on EGL";
  std::string log;
  const GLuint v = Compile(GL_VERTEX_SHADER, vs.source, &log);
  const GLuint f = Compile(GL_FRAGMENT_SHADER, ps.source, &log);
  EXPECT_NE(v, 0u) << log;
  EXPECT_NE(f, 0u) << log;
  if (v && f) {
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_NE(glGetUniformBlockIndex(p, "tw_VS_Transforms"), GL_INVALID_INDEX);
    EXPECT_GE(glGetUniformLocation(p, "tw_BaseTexture"), 0);
    glDeleteProgram(p);
  }
  if (v) glDeleteShader(v);
  if (f) glDeleteShader(f);
  GR_D3D_Finish();
  Gpu_Uninstall();
  delete backend;
}

}  // namespace

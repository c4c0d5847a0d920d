// Script shaders and vertex buffers in a writer-built game on the OpenGL back end: the shader
// table read by the real loader, GLSL programs built from the blobs, uniforms reaching the GPU
// at the offsets the reflection gives, frozen buffers drawing what unfrozen ones draw, and
// vertex buffers read back into byte buffers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "tests/core/test_values.h"
#include "tools/harness/harness.h"

namespace {

using testvalues::Num;
using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glshaders", "display_name": "Shaders", "room_order": ["room0"],
             "window_width": 32, "window_height": 16},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}],
  "shaders": [
    {"name": "shd_solid",
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec2 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 0.0, 1.0) * tw_Matrices[4]; }\n",
                "buffers": [{"name": "VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}]},
     "pixel": {"source": "#version 330 core\nlayout(std140) uniform PS { vec4 u_colour; vec2 u_offsets[3]; int u_count; };\nout vec4 out_Colour;\nvoid main() { out_Colour = u_count == 7 ? vec4(u_offsets[0].x, u_offsets[1].y, u_offsets[2].x, u_colour.a) : u_colour; }\n",
               "buffers": [{"name": "PS", "uniforms": [{"name": "_u_colour", "columns": 4},
                                                        {"name": "u_offsets", "columns": 2, "elements": 3},
                                                        {"name": "u_count", "int": true}]}]}},
    {"name": "shd_broken",
     "vertex": {"source": "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"},
     "pixel": {"source": "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0) + undeclared; }\n"}}
  ]
})";

RValue Call(const char* name, std::vector<RValue> args = {}) {
  RValue result = testvalues::Make(RVK_UNDEFINED);
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index >= 0) Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}
double Real(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  const double v = RValueKindOf(&r) == RVK_NUMBER ? r.val : -99999;
  RValueFree(&r);
  return v;
}

// The message of the error a script would catch from f, or "" when none was raised.
std::string Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const KXTSLException& e) {
    const RValue* m = RValueKindOf(&e.value) == RVK_STRING ? &e.value : Variable_GetByName(e.value.pObj, "message");
    return m && RValueKindOf(m) == RVK_STRING && m->pRefString->text ? m->pRefString->text : "<no text>";
  }
  return "";
}

// Clip space is room space for these draws.
void IdentityMatrices() {
  Matrix4 id;
  Matrix_Identity(&id);
  GR_SetMatrices(&id, &id, &id);
}

// A vertex buffer in the format holding the triangles' corners and colours.
int32_t Triangles(uint32_t format, const std::vector<std::array<float, 2>>& corners, const std::vector<uint32_t>& colours) {
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
  Real("vertex_begin", {Num(vb), Num(format)});
  for (size_t i = 0; i < corners.size(); ++i) {
    Real("vertex_position", {Num(vb), Num(corners[i][0]), Num(corners[i][1])});
    Real("vertex_colour", {Num(vb), Num(colours[i]), Num(1)});
  }
  Real("vertex_end", {Num(vb)});
  return vb;
}

TEST(GlShaders, ShadersDrawAndVertexBuffersFreezeAndReadBack) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  std::vector<uint8_t> unfrozen, frozen, solid, packed;
  std::vector<uint8_t> vertexBytes, bufferBytes;
  int32_t w = 0, hgt = 0;
  int32_t plain = -1, copy = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    IdentityMatrices();
    if (h.frame == 1) {
      Real("vertex_format_begin");
      Real("vertex_format_add_position");
      Real("vertex_format_add_colour");
      const auto format = static_cast<uint32_t>(Real("vertex_format_end"));
      const std::vector<std::array<float, 2>> corners = {{-1, -1}, {1, -1}, {-1, 1}, {0.5f, 0.5f}, {1, 0}, {0, 1}};
      const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF};
      plain = Triangles(format, corners, colours);
      copy = Triangles(format, corners, colours);
      // The vertices read into a byte buffer byte for byte, through the runner's buffer seam.
      const CVertexBuffer* vb = VertexBuffer_Get(plain);
      vertexBytes.assign(vb->data, vb->data + vb->length);
      const auto buffer = static_cast<int32_t>(Real("buffer_create_from_vertex_buffer", {Num(plain), Num(0), Num(1)}));
      const IBuffer* b = Buffer_Get(buffer);
      ASSERT_NE(b, nullptr);
      bufferBytes.assign(b->data, b->data + b->size);
      EXPECT_EQ(Real("vertex_freeze", {Num(copy)}), 0);
      return;
    }
    if (h.frame == 2) Real("vertex_submit", {Num(plain), Num(PR_TRIANGLELIST), Num(-1)});
    if (h.frame == 3) Real("vertex_submit", {Num(copy), Num(PR_TRIANGLELIST), Num(-1)});
    if (h.frame == 4 || h.frame == 5) {
      Real("shader_set", {Num(0)});
      const auto colour = static_cast<int32_t>(Shader_GetUniformHandle(0, "u_colour"));
      const auto count = static_cast<int32_t>(Shader_GetUniformHandle(0, "u_count"));
      const auto offsets = static_cast<int32_t>(Shader_GetUniformHandle(0, "u_offsets"));
      Real("shader_set_uniform_f", {Num(colour), Num(0.2), Num(0.4), Num(0.6), Num(1)});
      const float six[6] = {0.8f, 0.0f, 0.0f, 0.6f, 0.4f, 0.0f};
      Shader_SetUniformArray(offsets, 6, six);
      Real("shader_set_uniform_i", {Num(count), Num(h.frame == 5 ? 7 : 0)});
      Real("vertex_submit", {Num(plain), Num(PR_TRIANGLELIST), Num(-1)});
      Real("shader_reset", {Num(0)});
    }
  };
  h.afterFrame = [&](int64_t frame) {
    std::vector<uint8_t>* into = frame == 2 ? &unfrozen : frame == 3 ? &frozen : frame == 4 ? &solid
                                 : frame == 5 ? &packed : nullptr;
    if (into) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(into, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(5), 0);
  EXPECT_TRUE(h.error.lines.empty());
  ASSERT_EQ(w, 32);
  ASSERT_EQ(hgt, 16);

  EXPECT_EQ(vertexBytes.size(), 6u * 12u);
  EXPECT_EQ(bufferBytes, vertexBytes);

  ASSERT_EQ(frozen.size(), unfrozen.size());
  EXPECT_EQ(frozen, unfrozen);
  int lit = 0, dark = 0;
  for (size_t i = 0; i < unfrozen.size(); i += 4) (unfrozen[i] || unfrozen[i + 1] || unfrozen[i + 2] ? lit : dark)++;
  EXPECT_GT(lit, 100);  // the triangles cover part of the target, not all of it
  EXPECT_GT(dark, 50);

  // The triangles' pixels take the shader's colour.
  auto at = [&](const std::vector<uint8_t>& img, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 32 + x) * 4;
    return std::vector<int>{img[i], img[i + 1], img[i + 2]};
  };
  int x = -1, y = -1;
  for (int yy = 0; yy < 16 && x < 0; ++yy)
    for (int xx = 0; xx < 32; ++xx)
      if (at(unfrozen, xx, yy) != std::vector<int>{0, 0, 0}) {
        x = xx;
        y = yy;
        break;
      }
  ASSERT_GE(x, 0);
  EXPECT_EQ(at(solid, x, y), (std::vector<int>{51, 102, 153}));
  // Array elements one register apart: 0.8, 0.6 and 0.4 read from offsets 0, 16 + 4 and 32.
  EXPECT_EQ(at(packed, x, y), (std::vector<int>{204, 153, 102}));

  // The shader whose GLSL does not compile keeps its error and the compiler's text was logged.
  bool logged = false;
  for (const std::string& l : h.debug.Lines()) logged = logged || l.find("Shader \"shd_broken\" did not build") == 0;
  EXPECT_TRUE(logged);
}

// A matrix set while a script shader stays selected reaches that shader: a triangle pair covering
// the left half of clip space, moved right by the world matrix set after shader_set, lights only
// the right half.
TEST(GlShaders, AMatrixSetWhileAShaderIsSelectedReachesTheShader) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  int32_t vb = -1;
  std::vector<uint8_t> image;
  int32_t w = 0, hgt = 0;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    IdentityMatrices();
    if (h.frame == 1) {
      Real("vertex_format_begin");
      Real("vertex_format_add_position");
      Real("vertex_format_add_colour");
      const auto format = static_cast<uint32_t>(Real("vertex_format_end"));
      vb = Triangles(format, {{-1, -1}, {0, -1}, {-1, 1}, {0, -1}, {0, 1}, {-1, 1}}, std::vector<uint32_t>(6, 0xFFFFFF));
      return;
    }
    Real("shader_set", {Num(0)});
    const auto colour = static_cast<int32_t>(Shader_GetUniformHandle(0, "u_colour"));
    Real("shader_set_uniform_f", {Num(colour), Num(1), Num(1), Num(1), Num(1)});
    Matrix4 right;
    Matrix_Identity(&right);
    right.m[12] = 1.0f;
    GR_SetMatrix(MATRIX_WORLD, right);
    Real("vertex_submit", {Num(vb), Num(PR_TRIANGLELIST), Num(-1)});
    Real("shader_reset", {Num(0)});
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&image, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 32);
  auto red = [&](int x, int y) { return image[(static_cast<size_t>(y) * 32 + x) * 4]; };
  EXPECT_EQ(red(4, 8), 0);     // the left half, where the identity would have drawn
  EXPECT_EQ(red(27, 8), 255);  // the right half
}

TEST(GlShaders, BrokenGlslIsReportedWhenTheShaderIsSelected) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  std::string text, message, longMessage;
  bool compiled = true;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    compiled = Real("shader_is_compiled", {Num(1)}) != 0;
    text = Shader_Get(1) ? Shader_Get(1)->errorText : "";
    // The error a script would catch.
    try {
      Real("shader_set", {Num(1)});
    } catch (const KXTSLException& e) {
      const RValue* m = Variable_GetByName(e.value.pObj, "message");
      const RValue* l = Variable_GetByName(e.value.pObj, "longMessage");
      if (m && RValueKindOf(m) == RVK_STRING) message = m->pRefString->text;
      if (l && RValueKindOf(l) == RVK_STRING) longMessage = l->pRefString->text;
    }
  };
  h.RunGame(3);
  EXPECT_FALSE(compiled);
  EXPECT_EQ(text, "Pixel shader not compatible with this device");
  EXPECT_EQ(message, "Pixel shader not compatible with this device");
  // The report names the stage and the shader.
  EXPECT_EQ(longMessage.rfind("FATAL ERROR in Fragment Shader compilation\n\nShaderName: shd_broken\n", 0), 0u)
      << longMessage;
  EXPECT_EQ(h.ticks, 3);  // caught: the game goes on
}

TEST(GlShaders, WithoutADeviceShadersLoadAndTheBuiltInsKeepTheirPlaces) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  int32_t handle = -2;
  bool compiled = false, broken = true, fastQuiet = false;
  std::string checkedMessage;
  std::vector<int32_t> places;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    handle = Shader_GetUniformHandle(0, "u_count");
    compiled = Real("shader_is_compiled", {Num(0)}) != 0;
    broken = Real("shader_is_compiled", {Num(1)}) == 0;  // its GLSL is only tried on a device
    Real("shader_set", {Num(0)});
    Real("shader_reset", {Num(0)});
    // Release mode puts the fast vertex writers in: a bad buffer is ignored, not reported.
    Real("tsl_release_mode", {Num(1)});
    fastQuiet = Caught([] { Real("vertex_submit", {Num(12345), Num(4), Num(-1)}); }).empty();
    Real("tsl_release_mode", {Num(0)});
    checkedMessage = Caught([] { Real("vertex_submit", {Num(12345), Num(4), Num(-1)}); });
    for (const char* name : {"buffer_create_from_vertex_buffer", "vertex_create_buffer",
                             "vertex_create_buffer_from_buffer_ext", "shader_set", "texture_get_texel_height",
                             "vertex_format_begin"})
      places.push_back(Function_FindBuiltIn(name));
  };
  h.RunGame(2);
  EXPECT_EQ(handle, 3);  // vertex uniforms first
  EXPECT_TRUE(fastQuiet);
  EXPECT_EQ(checkedMessage, "vertex_submit: Illegal vertex buffer specified.");
  EXPECT_TRUE(compiled);
  EXPECT_FALSE(broken);
  // Compiled code calls built-ins by index: the vertex buffers follow the byte buffers, then come
  // the shaders and the vertex formats.
  ASSERT_EQ(places.size(), 6u);
  EXPECT_GE(places[0], 0);
  EXPECT_LT(places[0], places[1]);
  EXPECT_EQ(places[2], places[1] + 22);
  EXPECT_LT(places[2], places[3]);
  EXPECT_EQ(places[4], places[5] - 1);
}

}  // namespace

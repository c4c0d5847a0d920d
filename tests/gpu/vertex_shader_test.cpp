// Script vertex formats, vertex buffers and shaders on the recording back end: format layout,
// the writers and their messages, submissions and freezing, and writer-built SHDR chunks read
// by the shader table with their lookups, uniform packing and error paths.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/gpu/vertex_format.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_builtins.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/console.h"
#include "tests/core/test_values.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

using testvalues::Num;
using testvalues::Raised;

class Lines : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    lines.emplace_back(line);
    return nullptr;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l == text;
    return n;
  }
  std::vector<std::string> lines;
};

void RegisterOnce() {
  static const bool done = [] {
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
    Buffer_RegisterFunctions();
    VertexBuffer_RegisterBuiltins();
    return true;
  }();
  (void)done;
}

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
std::string Error(const char* name, std::vector<RValue> args = {}) {
  return Raised([&] { RValue r = Call(name, args); RValueFree(&r); });
}

class VertexShader : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOnce();
    saved_ = g_DebugConsole;
    savedError_ = g_ErrorConsole;
    g_DebugConsole = &console;
    g_ErrorConsole = &console;
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    Gpu_InstallServices(&backend);
    ASSERT_TRUE(GR_D3D_Init(64, 32, 0));
    VertexFormat_InstallStrideLookup();
  }
  void TearDown() override {
    Shader_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Buffer_FreeTable();
    GR_D3D_Finish();
    Gpu_Uninstall();
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    g_DebugConsole = saved_;
    g_ErrorConsole = savedError_;
  }

  // A format of the named add built-ins; its id.
  static uint32_t Format(std::vector<const char*> adds) {
    Real("vertex_format_begin");
    for (const char* a : adds) Real(a);
    return static_cast<uint32_t>(Real("vertex_format_end"));
  }
  // position, colour: the smallest format the built-in pairs draw.
  static uint32_t PositionColour() { return Format({"vertex_format_add_position", "vertex_format_add_colour"}); }
  static void Vertex(int32_t vb, float x, float y, uint32_t colour) {
    Real("vertex_position", {Num(vb), Num(x), Num(y)});
    Real("vertex_colour", {Num(vb), Num(colour), Num(1)});
  }

  Lines console;
  testvalues::Values vals;
  RecordingBackend backend;
  tagIConsole* saved_ = nullptr;
  tagIConsole* savedError_ = nullptr;
};

TEST_F(VertexShader, FormatOffsetsSizesAndMasks) {
  const uint32_t id = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const CVertexFormat* f = VertexFormat_Find(id);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elementCount, 3);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 12);
  EXPECT_EQ(f->elements[2].offset, 16);
  EXPECT_EQ(f->vertexSize, 24);
  EXPECT_EQ(f->allElements, 7u);
  EXPECT_EQ(f->usageMask, 0x16u);
  EXPECT_EQ(VertexFormat_Stride(id), 24);

  // Two texture coordinates: semantic indices 0 and 1, one usage bit; a custom (4, 5) element is
  // four floats of usage TEXCOORD.
  Real("vertex_format_begin");
  Real("vertex_format_add_texcoord");
  Real("vertex_format_add_textcoord");
  Real("vertex_format_add_custom", {Num(4), Num(5)});
  const CVertexFormat* g = VertexFormat_Find(static_cast<uint32_t>(Real("vertex_format_end")));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->inputs[0].semanticIndex, 0);
  EXPECT_EQ(g->inputs[1].semanticIndex, 1);
  EXPECT_EQ(g->inputs[2].semanticIndex, 2);
  EXPECT_EQ(g->elements[2].usage, VU_TEXCOORD);
  EXPECT_EQ(g->elements[2].type, VET_FLOAT4);
  EXPECT_EQ(g->usageMask, 1u << VU_TEXCOORD);
  EXPECT_EQ(g->vertexSize, 32);
  // Ids follow each other whatever was deleted.
  EXPECT_EQ(static_cast<uint32_t>(g->id), id + 1);
  Real("vertex_format_delete", {Num(id)});
  EXPECT_EQ(VertexFormat_Find(id), nullptr);
  EXPECT_EQ(PositionColour(), id + 2);
}

TEST_F(VertexShader, ByteSwapTurnsEveryComponentAndWrapsInsideTheBuffer) {
  const uint32_t id = Format({"vertex_format_add_position", "vertex_format_add_colour"});  // 3 components, 12 bytes
  std::vector<uint8_t> data(24);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  // Two vertices from byte 12 of a 24-byte wrap buffer: the second lies at 0..11.
  VertexFormat_ByteSwap(VertexFormat_Find(id), data.data(), 2, 12, 24, true);
  const std::vector<uint8_t> want = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20};
  EXPECT_EQ(data, want);
  // Without wrapping, a vertex past the end is left alone.
  VertexFormat_ByteSwap(VertexFormat_Find(id), data.data(), 2, 12, 24, false);
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 12, data.end()),
            std::vector<uint8_t>({12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST_F(VertexShader, FormatMisuseIsReportedAndChangesNothing) {
  EXPECT_EQ(Error("vertex_format_end"), "vertex_format_end(): Can't end format, you haven't started one yet.");
  EXPECT_EQ(Error("vertex_format_add_colour"), "vertex_format_add_colour(): haven't started a new format.");
  EXPECT_EQ(Error("vertex_format_add_color"), "vertex_format_add_colour(): haven't started a new format.");
  EXPECT_EQ(Error("vertex_format_add_custom", {Num(1), Num(1)}),
            "vertex_format_add_custom(): haven't started a new format.");
  Real("vertex_format_begin");
  EXPECT_EQ(Error("vertex_format_begin"),
            "vertex_format_begin(): Can't start a new format, still creating another one.");
  EXPECT_EQ(Error("vertex_format_add_custom", {Num(7), Num(1)}), "vertex_format_add_custom(): illegal types");
  EXPECT_EQ(Error("vertex_format_add_custom", {Num(1), Num(15)}), "vertex_format_add_custom(): illegal usage");
  for (int i = 0; i < 32; ++i) Real("vertex_format_add_position");
  EXPECT_EQ(Error("vertex_format_add_position"), "vertex_format_add_position(): Too many elements");
  EXPECT_EQ(Error("vertex_format_add_custom", {Num(1), Num(1)}), "vertex_format_add_custom(): Too many elements");
  EXPECT_EQ(VertexFormat_Building()->elementCount, 32);
  const CVertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(Real("vertex_format_end")));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vertexSize, 32 * 8);
  EXPECT_EQ(f->allElements, 0xFFFFFFFFu);
}

TEST_F(VertexShader, ValidatingWritersPlaceElementsAndReportMisuse) {
  const uint32_t fmt = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord",
                               "vertex_format_add_texcoord"});
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
  EXPECT_EQ(Error("vertex_position", {Num(vb), Num(1), Num(2)}),
            "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  EXPECT_EQ(Error("vertex_begin", {Num(vb), Num(12345)}), "Illegal vertex format specified");
  EXPECT_EQ(Error("vertex_begin", {Num(vb + 7), Num(fmt)}), "Illegal vertex buffer specified");
  Real("vertex_begin", {Num(vb), Num(fmt)});
  // Colour first: one out-of-order warning for the position still missing, both in place.
  Real("vertex_colour", {Num(vb), Num(0x0000FF), Num(0.5)});
  EXPECT_EQ(console.Count("warning - vertex_colour - vertex buffer is being filled out of order, should be filled in "
                          "same order as format declaration\n"),
            1);
  Real("vertex_position", {Num(vb), Num(3), Num(4)});
  EXPECT_EQ(Error("vertex_position", {Num(vb), Num(5), Num(6)}),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(Error("vertex_normal", {Num(vb), Num(0), Num(0), Num(1)}),
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  EXPECT_EQ(Error("vertex_position", {Num(vb), Num(5)}), "VERTEX BUILDER: Illegal argument count");
  EXPECT_EQ(Error("vertex_end", {Num(vb)}), "Must finish writing vertex before end.");
  Real("vertex_texcoord", {Num(vb), Num(0.25), Num(0.5)});
  Real("vertex_texcoord", {Num(vb), Num(0.75), Num(1)});
  Real("vertex_end", {Num(vb)});
  const CVertexBuffer* b = VertexBuffer_Get(vb);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->vertexCount, 1);
  EXPECT_EQ(b->length, 28u);
  float pos[2], uv[4];
  uint32_t colour;
  std::memcpy(pos, b->data, 8);
  std::memcpy(&colour, b->data + 8, 4);
  std::memcpy(uv, b->data + 12, 16);
  EXPECT_EQ(pos[0], 3.0f);
  EXPECT_EQ(pos[1], 4.0f);
  EXPECT_EQ(colour, 0x7F0000FFu);  // alpha 0.5 x 255, truncated
  EXPECT_EQ(uv[0], 0.25f);
  EXPECT_EQ(uv[2], 0.75f);  // the second texcoord fills the second element
  EXPECT_EQ(uv[3], 1.0f);
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(vb)}), 32768);
  EXPECT_EQ(Real("vertex_get_number", {Num(vb)}), 1);
  EXPECT_EQ(Error("vertex_get_number", {Num(99)}), "vertex_get_number: specified vertex buffer doesn't exists");
  EXPECT_EQ(Error("vertex_get_buffer_size", {Num(-1)}), "Vertex Buffer index is out of range");
}

TEST_F(VertexShader, FastWritersAppendInOrderAndStayInsideTheBuffer) {
  Real("vertex_format_begin");
  Real("vertex_format_add_custom", {Num(1), Num(1)});  // one float: 4 bytes a vertex
  const uint32_t small = static_cast<uint32_t>(Real("vertex_format_end"));
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_ext", {Num(0)}));
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(vb)}), 256);
  VertexBuffer_SelectWriters(false);
  Real("vertex_begin", {Num(vb), Num(small)});
  // Far more and wider elements than the format holds: the buffer grows, nothing is written past it.
  for (int i = 0; i < 200; ++i) Real("vertex_float4", {Num(vb), Num(i), Num(1), Num(2), Num(3)});
  Real("vertex_float1", {Num(99), Num(1)});  // no such buffer: nothing happens
  Real("vertex_end", {Num(vb)});
  const CVertexBuffer* b = VertexBuffer_Get(vb);
  EXPECT_EQ(b->length, 200u * 16u);
  EXPECT_GE(b->capacity, b->length);
  EXPECT_EQ(b->vertexCount, 200);
  Real("vertex_submit", {Num(12345), Num(4), Num(-1)});  // fast form, bad index: nothing
  Real("vertex_freeze", {Num(-3)});
  VertexBuffer_SelectWriters(true);
  EXPECT_EQ(Error("vertex_submit", {Num(12345), Num(4), Num(-1)}), "vertex_submit: Illegal vertex buffer specified.");
  EXPECT_EQ(Error("vertex_freeze", {Num(-3)}), "vertex_freeze: Illegal vertex buffer specified.");
}

TEST_F(VertexShader, LargeSubmissionsGoInChunksOfWholePrimitives) {
  Real("vertex_format_begin");
  Real("vertex_format_add_position_3d");
  Real("vertex_format_add_colour");
  Real("vertex_format_add_texcoord");
  const uint32_t fmt = static_cast<uint32_t>(Real("vertex_format_end"));
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
  Real("vertex_begin", {Num(vb), Num(fmt)});
  for (int i = 0; i < 20000; ++i) {
    Real("vertex_position_3d", {Num(vb), Num(i), Num(i % 7), Num(0)});
    Real("vertex_argb", {Num(vb), Num(0xFF00FF00u)});
    Real("vertex_texcoord", {Num(vb), Num(0), Num(0)});
  }
  Real("vertex_end", {Num(vb)});
  const int32_t before = g_VertexBatch.allocations;
  int32_t drawn = 0;
  backend.log.clear();
  Real("vertex_submit", {Num(vb), Num(PR_TRIANGLELIST), Num(-1)});
  VertexBuilder_Flush();
  // 589,824 / 24 = 24,576 > 16,384: chunks of 16,383 (whole triangles) and 3,617.
  EXPECT_EQ(g_VertexBatch.allocations - before, 2);
  for (const std::string& l : backend.Matching("draw inputs")) {
    int count = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find(" count ") + 7, "%d", &count), 1);
    drawn += count;
  }
  EXPECT_EQ(drawn, 20000);
  // A strip that large cannot be split.
  Real("vertex_submit", {Num(vb), Num(PR_TRIANGLESTRIP), Num(-1)});
  EXPECT_EQ(console.Count("vertex_submit()::size exceeds maximum allowable size\n"), 1);
}

TEST_F(VertexShader, FrozenBuffersDrawFromTheirDeviceBuffer) {
  const uint32_t fmt = PositionColour();
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
  Real("vertex_begin", {Num(vb), Num(fmt)});
  Vertex(vb, 0, 0, 0xFF);
  Vertex(vb, 10, 0, 0xFF);
  Vertex(vb, 0, 10, 0xFF);
  EXPECT_EQ(Error("vertex_freeze", {Num(vb)}), "vertex_freeze: must end the vertex builder first");
  Real("vertex_end", {Num(vb)});
  const std::vector<uint8_t> bytes(VertexBuffer_Get(vb)->data, VertexBuffer_Get(vb)->data + 36);
  EXPECT_EQ(Real("vertex_freeze", {Num(vb)}), 0);
  EXPECT_EQ(Error("vertex_freeze", {Num(vb)}), "vertex_freeze: Illegal vertex buffer specified.");
  EXPECT_EQ(Error("vertex_begin", {Num(vb), Num(fmt)}), "Illegal vertex buffer specified");
  EXPECT_EQ(Error("vertex_submit", {Num(vb), Num(PR_TRIANGLEFAN), Num(-1)}), "vertex_submit: Primitive type error.");
  backend.log.clear();
  Real("vertex_submit", {Num(vb), Num(PR_TRIANGLELIST), Num(-1)});
  ASSERT_EQ(backend.Matching("draw inputs").size(), 1u);
  EXPECT_EQ(backend.lastDrawBytes, bytes);
  // A lost device takes the GPU buffer; the next submission makes it again with the same vertices.
  VertexBuffer_ReleaseAllDeviceBuffers();
  EXPECT_EQ(VertexBuffer_Get(vb)->device.buffer, 0u);
  backend.log.clear();
  Real("vertex_submit", {Num(vb), Num(PR_TRIANGLELIST), Num(-1)});
  ASSERT_EQ(backend.Matching("draw inputs").size(), 1u);
  EXPECT_EQ(backend.lastDrawBytes, bytes);
  VertexBuffer_SelectWriters(false);
  backend.log.clear();
  Real("vertex_submit", {Num(vb), Num(PR_TRIANGLEFAN), Num(-1)});
  EXPECT_TRUE(backend.Matching("draw").empty());
  VertexBuffer_SelectWriters(true);
  EXPECT_EQ(Real("vertex_delete_buffer", {Num(vb)}), -1);
  EXPECT_EQ(Error("vertex_delete_buffer", {Num(vb)}), "vertex_delete_buffer: Invalid vertex buffer specified");
}

TEST_F(VertexShader, VertexBuffersFromByteBuffersAreBoundedBySource) {
  const uint32_t fmt = PositionColour();  // 12 bytes a vertex
  const int32_t buf = static_cast<int32_t>(Real("buffer_create", {Num(48), Num(0), Num(1)}));
  IBuffer* b = Buffer_Get(buf);
  for (int i = 0; i < 48; ++i) b->data[i] = static_cast<uint8_t>(i);
  b->MarkUsed(40);
  const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {Num(buf), Num(fmt)}));
  ASSERT_GE(vb, 0);
  EXPECT_EQ(Real("vertex_get_number", {Num(vb)}), 3);  // 40 / 12
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(vb)}), 256);
  EXPECT_EQ(std::memcmp(VertexBuffer_Get(vb)->data, b->data, 40), 0);

  const int32_t ext = static_cast<int32_t>(
      Real("vertex_create_buffer_from_buffer_ext", {Num(buf), Num(fmt), Num(12), Num(3)}));
  ASSERT_GE(ext, 0);
  EXPECT_EQ(std::memcmp(VertexBuffer_Get(ext)->data, b->data + 12, 36), 0);
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(ext)}), 36);
  const char* refused = "vertex_create_buffer_from_buffer_ext: could not create vertex buffer";
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Num(buf), Num(fmt), Num(24), Num(3)}), refused);
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Num(buf), Num(fmt), Num(-12), Num(1)}), refused);
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Num(buf), Num(fmt), Num(0), Num(0x7FFFFFFF)}), refused);
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Num(buf), Num(fmt), Num(0), Num(0)}), refused);
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Num(buf + 5), Num(fmt), Num(0), Num(1)}),
            "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
  EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {Num(buf), Num(3)}),
            "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
  // A wrap buffer reads on from its start.
  const int32_t wrap = static_cast<int32_t>(Real("buffer_create", {Num(24), Num(2), Num(1)}));
  for (int i = 0; i < 24; ++i) Buffer_Get(wrap)->data[i] = static_cast<uint8_t>(100 + i);
  const int32_t wrapped = static_cast<int32_t>(
      Real("vertex_create_buffer_from_buffer_ext", {Num(wrap), Num(fmt), Num(18), Num(2)}));
  ASSERT_GE(wrapped, 0);
  EXPECT_EQ(VertexBuffer_Get(wrapped)->data[0], 118);
  EXPECT_EQ(VertexBuffer_Get(wrapped)->data[6], 100);
}

// ---- shaders from writer-built SHDR chunks

const char* kShaders = R"({
  "header": {"bytecode_version": 17, "name": "shaders"},
  "shaders": [
    {"name": "shd_solid",
     "vertex": {"source": "vertex code",
                "buffers": [{"name": "VS", "uniforms": [{"name": "_tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "color"}]},
     "pixel": {"source": "pixel code",
               "buffers": [{"name": "PS", "uniforms": [{"name": "_u_colour", "columns": 4},
                                                        {"name": "u_offsets", "columns": 2, "elements": 3},
                                                        {"name": "u_count", "int": true}]}],
               "samplers": [{"name": "sampler__tex", "register": 2}]}},
    null,
    {"name": "shd_novertex", "vertex_error": "line 3: syntax error", "pixel": null},
    {"name": "shd_bad", "vertex": {"source": "vertex code"}, "pixel": {"source": "a compile error here"}},
    {"name": "shd_transposed", "type": 1,
     "vertex": {"source": "vertex code",
                "buffers": [{"name": "VS", "uniforms": [{"name": "m", "columns": 4, "rows": 4}]}]},
     "pixel": {"source": "pixel code"}}
  ]
})";

// The SHDR payload of a writer-built file: offset and size in the image.
bool FindChunk(const std::vector<uint8_t>& file, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= file.size();) {
    uint32_t n;
    std::memcpy(&n, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = n;
      return true;
    }
    at += 8 + n;
  }
  return false;
}

class Shaders : public VertexShader {
 protected:
  void SetUp() override {
    VertexShader::SetUp();
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kShaders, &file, &error)) << error;
    ASSERT_TRUE(FindChunk(file, "SHDR", &offset, &size));
    ASSERT_TRUE(Shader_LoadChunk(file.data(), static_cast<uint32_t>(file.size()), offset, size));
  }
  std::vector<float> Floats(int32_t shader, const char* uniform, int32_t count) {
    const CDeviceShader* d = Shader_Device(Shader_Get(shader));
    const DeviceUniform& u = d->uniforms[static_cast<size_t>(Shader_GetUniformHandle(shader, uniform))];
    std::vector<float> out(static_cast<size_t>(count));
    std::memcpy(out.data(), d->buffers[static_cast<size_t>(u.buffer)].cpu.data() + u.offset, 4 * out.size());
    return out;
  }
  std::vector<uint8_t> file;
  uint32_t offset = 0, size = 0;
};

TEST_F(Shaders, WriterBuiltShadersAreFoundByTheirNames) {
  ASSERT_EQ(Shader_Count(), 4);  // the empty entry makes none
  const int32_t solid = Shader_FindByName("shd_solid");
  EXPECT_EQ(solid, 0);
  EXPECT_EQ(Shader_FindByName("shd_Solid"), -1);
  EXPECT_STREQ(Shader_GetName(solid), "shd_solid");
  EXPECT_STREQ(Shader_GetName(9), "<undefined>");
  EXPECT_EQ(Shader_GetUniformHandle(solid, "tw_Matrices"), 0);  // reflected as "_tw_Matrices"
  EXPECT_EQ(Shader_Get(solid)->matrices, 0);
  EXPECT_EQ(Shader_GetUniformHandle(solid, "u_colour"), 1);
  EXPECT_EQ(Shader_GetUniformHandle(solid, "_u_colour"), 1);
  EXPECT_EQ(Shader_GetUniformHandle(solid, "u_offsets"), 2);
  EXPECT_EQ(Shader_GetUniformHandle(solid, "u_missing"), -1);
  EXPECT_EQ(Shader_GetSamplerIndex(solid, "tex"), 2);
  EXPECT_EQ(Shader_GetSamplerIndex(solid, "sampler__tex"), 2);
  EXPECT_EQ(Shader_GetSamplerIndex(solid, "tw_BaseTexture"), -1);
  // The reflection: std140 offsets, the vertex inputs as usages.
  const CDeviceShader* d = Shader_Device(Shader_Get(solid));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->uniforms[2].offset, 16);
  EXPECT_EQ(d->uniforms[2].size, 40);
  EXPECT_EQ(d->uniforms[3].offset, 64);
  EXPECT_EQ(d->buffers[1].size, 80);
  EXPECT_EQ(d->buffers[1].stage, 1);
  EXPECT_EQ(d->uniforms[1].buffer, 1);
  ASSERT_EQ(d->signature.size(), 2u);
  EXPECT_EQ(d->signature[1].usage, VU_COLOUR);  // semantics match whatever their case
  EXPECT_EQ(Real("shader_get_uniform", {Num(solid), vals.Str("u_count")}), 3);
  EXPECT_EQ(Error("shader_get_uniform", {Num(7), vals.Str("u_count")}), "Illegal shader handle");
  EXPECT_EQ(Real("shader_is_compiled", {Num(solid)}), 1);
  EXPECT_EQ(Real("shader_is_compiled", {Num(1)}), 0);
  EXPECT_EQ(Error("shader_get_name", {Num(-1)}), "Illegal shader index -1");
}

TEST_F(Shaders, ArrayUniformsPackInRegistersAndOversizedWritesAreRefused) {
  const int32_t solid = Shader_FindByName("shd_solid");
  Real("shader_set", {Num(solid)});
  EXPECT_EQ(Real("shader_current"), solid);
  const int32_t offsets = Shader_GetUniformHandle(solid, "u_offsets");
  const float six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Shader_SetUniformArray(offsets, 6, six));
  const std::vector<float> packed = Floats(solid, "u_offsets", 10);
  EXPECT_EQ(packed, (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));
  const std::vector<float> countBefore = Floats(solid, "u_count", 1);
  // 8 floats and 7 floats both reach past the third element; neither is written.
  const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(Shader_SetUniformArray(offsets, 8, eight));
  EXPECT_FALSE(Shader_SetUniformArray(offsets, 7, eight));
  EXPECT_EQ(console.Count("Trying to set too much data for shader uniform u_offsets...\n"), 2);
  EXPECT_EQ(Floats(solid, "u_offsets", 10), packed);
  EXPECT_EQ(Floats(solid, "u_count", 1), countBefore);
  EXPECT_FALSE(Shader_SetUniformArray(offsets, 1, eight));
  EXPECT_EQ(console.Count("Trying to set too little data for shader uniform u_offsets...\n"), 1);
  // Two values on a float4 leave the others as they were.
  const int32_t colour = Shader_GetUniformHandle(solid, "u_colour");
  Real("shader_set_uniform_f", {Num(colour), Num(0.1), Num(0.2), Num(0.3), Num(0.4)});
  Real("shader_set_uniform_f", {Num(colour), Num(0.5), Num(0.6)});
  EXPECT_EQ(Floats(solid, "u_colour", 4), (std::vector<float>{0.5f, 0.6f, 0.3f, 0.4f}));
  // The engine's matrices went in when the shader was applied: the identity world-view-projection.
  const std::vector<float> m = Floats(solid, "tw_Matrices", 80);
  Matrix4 wvp;
  GR_GetMatrix(MATRIX_WVP, &wvp);
  EXPECT_EQ(std::vector<float>(m.begin() + 64, m.end()), std::vector<float>(wvp.m, wvp.m + 16));
  EXPECT_EQ(Error("shader_set_uniform_matrix_array", {Num(0), Num(1)}), "Illegal argument type");
  EXPECT_EQ(Error("shader_set_uniform_f_buffer", {Num(colour), Num(55), Num(0), Num(1)}), "Illegal Buffer Index 55");
  const int32_t buf = static_cast<int32_t>(Real("buffer_create", {Num(8), Num(0), Num(1)}));
  EXPECT_EQ(Error("shader_set_uniform_f_buffer", {Num(colour), Num(buf), Num(0), Num(0)}),
            "Illegal Buffer Count 0. Trying to read outside of the buffer.");
  EXPECT_EQ(Error("shader_set_uniform_f_buffer", {Num(colour), Num(buf), Num(4), Num(2)}),
            "Illegal Buffer Count 2. Trying to read outside of the buffer.");
  Real("shader_reset", {Num(0)});
  EXPECT_EQ(Real("shader_current"), -1);
  // Without a bound shader, writes are ignored.
  EXPECT_FALSE(Shader_SetUniformArray(offsets, 6, six));
}

TEST_F(Shaders, BuiltInsReadTheirArgumentsAsDocumented) {
  const int32_t solid = Shader_FindByName("shd_solid");
  backend.log.clear();
  Real("shader_set", {Num(solid)});
  Real("shader_set", {Num(solid)});
  EXPECT_EQ(Shader_Bound(), solid);
  EXPECT_FALSE(Shader_BindingDirty());
  // 20 elements make one matrix; 15 are too few.
  const int32_t matrices = Shader_GetUniformHandle(solid, "tw_Matrices");
  std::vector<RValue> items;
  for (int i = 0; i < 20; ++i) items.push_back(Num(i));
  Real("shader_set_uniform_matrix_array", {Num(matrices), vals.Array(items)});
  std::vector<float> m = Floats(solid, "tw_Matrices", 32);
  EXPECT_EQ(m[15], 15.0f);
  EXPECT_NE(m[16], 16.0f);  // the second matrix is the engine's view matrix still
  items.resize(15);
  EXPECT_EQ(Error("shader_set_uniform_matrix_array", {Num(matrices), vals.Array(items)}), "Illegal array count");
  EXPECT_EQ(Error("shader_set_uniform_f_array", {Num(matrices), vals.Array({})}), "Illegal array count");
  // Integers are truncated; a byte buffer's floats are read at 4-byte steps.
  const int32_t count = Shader_GetUniformHandle(solid, "u_count");
  Real("shader_set_uniform_i", {Num(count), Num(-2.7)});
  int32_t stored;
  std::memcpy(&stored, Floats(solid, "u_count", 1).data(), 4);
  EXPECT_EQ(stored, -2);
  const int32_t buf = static_cast<int32_t>(Real("buffer_create", {Num(16), Num(0), Num(1)}));
  const float four[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  std::memcpy(Buffer_Get(buf)->data, four, 16);
  Real("shader_set_uniform_f_buffer", {Num(Shader_GetUniformHandle(solid, "u_colour")), Num(buf), Num(0), Num(4)});
  EXPECT_EQ(Floats(solid, "u_colour", 4), std::vector<float>(four, four + 4));
  // No texture: the texel sizes are 1, and a made-up large value is no address.
  EXPECT_EQ(Real("texture_get_texel_width", {Num(-1)}), 1);
  EXPECT_EQ(Real("texture_get_texel_height", {Num(1e9)}), 1);
  Real("texture_set_stage", {Num(1), Num(123456789)});
  EXPECT_EQ(Real("shaders_are_supported"), 1);
}

TEST_F(Shaders, TypeOneMatricesAreTransposedWithinTheUniform) {
  const int32_t t = Shader_FindByName("shd_transposed");
  Shader_Set(t);
  float m[32];
  for (int i = 0; i < 32; ++i) m[i] = static_cast<float>(i);
  // Two matrices into one: the second is not written past the uniform.
  EXPECT_TRUE(Shader_SetUniformMatrices(Shader_GetUniformHandle(t, "m"), 2, m));
  const std::vector<float> got = Floats(t, "m", 16);
  EXPECT_EQ(got[1], 4.0f);
  EXPECT_EQ(got[4], 1.0f);
  EXPECT_EQ(got[15], 15.0f);
  EXPECT_EQ(Shader_Device(Shader_Get(t))->buffers[0].size, 64);
}

TEST_F(Shaders, BrokenStagesRaiseTheirTextWhenApplied) {
  const int32_t novertex = Shader_FindByName("shd_novertex");
  const CShader* s = Shader_Get(novertex);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->device, -1);
  EXPECT_EQ(Shader_GetUniformHandle(novertex, "u"), -1);
  EXPECT_EQ(Error("shader_set", {Num(novertex)}), "line 3: syntax error");
  EXPECT_EQ(Shader_Bound(), novertex);  // selected all the same
  EXPECT_EQ(g_ErrorEventContext.shaderName, nullptr);  // the context is put back
  const int32_t bad = Shader_FindByName("shd_bad");
  EXPECT_EQ(Shader_Get(bad)->errorText, "Pixel shader not compatible with this device");
  EXPECT_EQ(Shader_Get(bad)->errorStage, 1);
  EXPECT_EQ(Error("shader_set", {Num(bad)}), "Pixel shader not compatible with this device");
  EXPECT_EQ(Error("shader_set", {Num(4)}), "Illegal shader handle");
  EXPECT_EQ(Shader_Requested(), bad);
  Shader_Set(-1);
  EXPECT_EQ(Shader_Bound(), -1);
}

TEST_F(Shaders, ChunksThatPointOutsideAreRefusedWhole) {
  // Every cut of the chunk is refused or read without reaching past it.
  for (uint32_t cut = 0; cut < size; cut += 3) {
    std::vector<uint8_t> copy(file.begin(), file.begin() + offset + cut);
    Shader_LoadChunk(copy.data(), static_cast<uint32_t>(copy.size()), offset, cut);
  }
  // A shader count past the chunk.
  std::vector<uint8_t> copy = file;
  const uint32_t huge = 0x40000000;
  std::memcpy(copy.data() + offset, &huge, 4);
  EXPECT_FALSE(Shader_LoadChunk(copy.data(), static_cast<uint32_t>(copy.size()), offset, size));
  EXPECT_EQ(Shader_Count(), 0);
  // A uniform offset past its buffer makes the blob unusable, not the chunk.
  copy = file;
  ASSERT_TRUE(Shader_LoadChunk(copy.data(), static_cast<uint32_t>(copy.size()), offset, size));
  uint32_t pixelBlob;
  uint32_t record;
  std::memcpy(&record, copy.data() + offset + 4, 4);
  std::memcpy(&pixelBlob, copy.data() + record + 8 + 7 * 4, 4);
  uint32_t uniforms;
  std::memcpy(&uniforms, copy.data() + pixelBlob + 32, 4);
  const uint32_t past = 200;
  std::memcpy(copy.data() + pixelBlob + uniforms + 8, &past, 4);
  ASSERT_TRUE(Shader_LoadChunk(copy.data(), static_cast<uint32_t>(copy.size()), offset, size));
  EXPECT_EQ(Shader_Get(0)->errorText, "Pixel shader not compatible with this device");
  EXPECT_EQ(Shader_Device(Shader_Get(0)), nullptr);
}

TEST_F(Shaders, TheDistanceFieldShaderReadsTheBatchLayoutsByItsSignature) {
  std::string error;
  std::vector<uint8_t> sdf;
  ASSERT_TRUE(DataFileWriter_Build(R"({"header": {"name": "s"}, "sdf_shader": true})", &sdf, &error)) << error;
  uint32_t at = 0, n = 0;
  ASSERT_TRUE(FindChunk(sdf, "SHDR", &at, &n));
  ASSERT_TRUE(Shader_LoadChunk(sdf.data(), static_cast<uint32_t>(sdf.size()), at, n));
  const int32_t s = Shader_FindByName("__kx_sdf_shader");
  ASSERT_EQ(s, 0);
  EXPECT_EQ(Shader_Get(s)->baseTexture, 0);
  EXPECT_EQ(Shader_Get(s)->matrices, 0);
  CDeviceShader* d = Shader_Device(Shader_Get(s));
  ASSERT_NE(d, nullptr);
  // Text draws in the 24-byte layout: texture coordinate first, colour, then the position.
  const InputLayoutEntry* layout = d->GetInputLayout(VF_TEXTURED);
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->inputs.size(), 3u);
  EXPECT_EQ(layout->inputs[0].offset, 12);  // POSITION at location 0
  EXPECT_EQ(layout->inputs[1].offset, 8);   // COLOR at location 1
  EXPECT_EQ(layout->inputs[2].offset, 0);   // TEXCOORD at location 2
  EXPECT_EQ(layout->inputs[2].type, VET_FLOAT2);
  // A script format without those elements has no layout, once.
  Real("vertex_format_begin");
  Real("vertex_format_add_normal");
  const auto normals = static_cast<uint32_t>(Real("vertex_format_end"));
  EXPECT_EQ(d->GetInputLayout(normals), nullptr);
  EXPECT_EQ(d->GetInputLayout(normals), nullptr);
  EXPECT_EQ(console.Count("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n"), 1);
}

}  // namespace

namespace {

TEST_F(Shaders, ClearingPartOfTheTargetDrawsWithTheBuiltInPairAndKeepsTheShader) {
  const int32_t solid = Shader_FindByName("shd_solid");
  Shader_Set(solid);
  GR_SetViewport(0, 0, 16, 16);  // smaller than the 64 x 32 target: cleared by drawing
  backend.log.clear();
  GR_D3D_ClearTargets(static_cast<int32_t>(0xFF00FF00u), 1.0f, 1);
  const std::vector<std::string> draws = backend.Matching("draw");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("draw kind 5 layout 16", 0), 0u) << draws[0];
  EXPECT_EQ(Shader_Bound(), solid);
}

}  // namespace

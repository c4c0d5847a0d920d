// Buffer built-ins over vertex buffers and surfaces: their checks in order with their exact
// texts, the bytes they copy, and the clean refusals while no graphics layer is installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "tests/lib/buffer_builtin_calls.h"

namespace {

using namespace buffercalls;
using testvalues::Num;
using testvalues::Raised;

// Vertex buffers of the fake graphics layer: 0 holds 4 vertices of format 1 (3 bytes each),
// 1 is frozen, 2 has no vertices, 3 has no format id, 4 a format id that names no format.
struct FakeVertexBuffer {
  std::vector<uint8_t> bytes;
  int32_t vertexCount;
  bool frozen;
  int32_t formatId;
};
std::vector<FakeVertexBuffer> g_vertexBuffers;

struct SurfaceCall {
  std::string what;
  int32_t surface;
  int32_t width;
  int32_t height;
};
std::vector<SurfaceCall> g_surfaceCalls;

bool FakeVertexBufferGet(int32_t index, BufferVertexSource* out) {
  if (index < 0 || index >= static_cast<int32_t>(g_vertexBuffers.size())) return false;
  const FakeVertexBuffer& vb = g_vertexBuffers[index];
  *out = {vb.bytes.data(), vb.vertexCount, vb.frozen, vb.formatId};
  return true;
}
bool FakeFormatSize(int32_t formatId, int32_t* bytes) {
  if (formatId != 1) return false;
  *bytes = 3;
  return true;
}
// Surface 5 is 2 x 3 pixels of 2 bytes (rg8unorm) holding 1..12; surface 6 exists without a
// device texture.
bool FakeSurfaceExists(int32_t surface) { return surface == 5 || surface == 6; }
bool FakeSurfaceTexture(int32_t surface, int32_t* width, int32_t* height, int32_t* format) {
  if (surface != 5) return false;
  *width = 2;
  *height = 3;
  *format = 13;
  return true;
}
uint8_t* FakeReadTexture(int32_t surface, int32_t width, int32_t height) {
  g_surfaceCalls.push_back({"read", surface, width, height});
  auto* pixels = static_cast<uint8_t*>(VN_ALLOC(12));
  for (int i = 0; i < 12; ++i) pixels[i] = static_cast<uint8_t>(i + 1);
  return pixels;
}
std::vector<uint8_t> g_written;
void FakeWriteTexture(int32_t surface, const uint8_t* pixels, int32_t width, int32_t height) {
  g_surfaceCalls.push_back({"write", surface, width, height});
  g_written.assign(pixels, pixels + width * height * 2);
}

const BufferGraphicsSeam kFakeSeam = {FakeVertexBufferGet, FakeFormatSize, FakeSurfaceExists,
                                      FakeSurfaceTexture, FakeReadTexture, FakeWriteTexture};

class BufferGraphicsBuiltins : public BufferBuiltins {
 protected:
  void SetUp() override {
    BufferBuiltins::SetUp();
    std::vector<uint8_t> bytes(12);
    for (int i = 0; i < 12; ++i) bytes[i] = static_cast<uint8_t>(10 + i);
    g_vertexBuffers = {{bytes, 4, false, 1},
                       {bytes, 4, true, 1},
                       {{}, 0, false, 1},
                       {bytes, 4, false, -1},
                       {bytes, 4, false, 9}};
    g_surfaceCalls.clear();
    g_BufferGraphicsSeam = &kFakeSeam;
  }
  void TearDown() override {
    g_BufferGraphicsSeam = nullptr;
    BufferBuiltins::TearDown();
  }
};

std::vector<uint8_t> Bytes(int32_t index) {
  const IBuffer* b = Buffer_Get(index);
  return b ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
}

std::vector<RValue> Nums(const std::vector<double>& values) {
  std::vector<RValue> args;
  for (double v : values) args.push_back(Num(v));
  return args;
}

struct ErrorRow {
  const char* name;
  std::vector<double> args;
  const char* message;
};

// Buffer 0 (8 bytes, fixed) exists; 7 names no buffer.
const ErrorRow kErrors[] = {
    {"buffer_create_from_vertex_buffer", {9, 0, 1},
     "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
    {"buffer_create_from_vertex_buffer", {1, 0, 1},
     "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
    {"buffer_create_from_vertex_buffer", {2, 0, 1},
     "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
    {"buffer_create_from_vertex_buffer", {3, 0, 1},
     "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
    {"buffer_create_from_vertex_buffer", {0, 0, 0},
     "buffer_create_from_vertex_buffer: Illegal alignment size"},
    {"buffer_create_from_vertex_buffer", {0, 0, 1025},
     "buffer_create_from_vertex_buffer: Illegal alignment size"},
    {"buffer_create_from_vertex_buffer", {4, 0, 1},
     "buffer_create_from_vertex_buffer: vertex format is invalid."},
    {"buffer_create_from_vertex_buffer", {0, 9, 1},
     "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
     "buffer_vbuffer"},
    {"buffer_create_from_vertex_buffer_ext", {9, 0, 1, 0, 1},
     "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
    {"buffer_create_from_vertex_buffer_ext", {1, 0, 1, 0, 1},
     "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
    {"buffer_create_from_vertex_buffer_ext", {2, 0, 1, 0, 1},
     "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."},
    {"buffer_create_from_vertex_buffer_ext", {0, 0, 2000, 0, 1},
     "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
    {"buffer_create_from_vertex_buffer_ext", {0, 0, 1, 0, 0},
     "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
    {"buffer_create_from_vertex_buffer_ext", {0, 0, 1, 4, 1},
     "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
    {"buffer_create_from_vertex_buffer_ext", {0, 0, 1, -1, 1},
     "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
    {"buffer_create_from_vertex_buffer_ext", {4, 0, 1, 0, 1},
     "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
    {"buffer_copy_from_vertex_buffer", {9, 0, 1, 0, 0},
     "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
    {"buffer_copy_from_vertex_buffer", {1, 0, 1, 0, 0},
     "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
    {"buffer_copy_from_vertex_buffer", {3, 0, 1, 0, 0},
     "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
    {"buffer_copy_from_vertex_buffer", {0, 0, -2, 0, 0},
     "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
    {"buffer_copy_from_vertex_buffer", {0, 5, 1, 0, 0},
     "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
    {"buffer_copy_from_vertex_buffer", {4, 0, 1, 0, 0},
     "buffer_copy_from_vertex_buffer: vertex format is invalid."},
    {"buffer_copy_from_vertex_buffer", {0, 0, 1, 7, 0},
     "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    {"buffer_get_surface", {0, 4, 0}, "surface does not exist 4"},
    {"buffer_set_surface", {7, 5, 0}, "Illegal Buffer Index 7"},
};

TEST_F(BufferGraphicsBuiltins, ChecksRunInOrderWithTheirExactTexts) {
  ASSERT_EQ(Create(8, buffer_fixed, 1), 0);
  for (const ErrorRow& row : kErrors) {
    EXPECT_EQ(Raised([&] {
                RValue r = Call(row.name, Nums(row.args));
                RValueDestroy(&r);
              }),
              row.message)
        << row.name;
  }
  // Nothing was made, copied or handed to the layer.
  int32_t last = 0, capacity = 0;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 1);
  EXPECT_EQ(Buffer_Get(0)->usedSize, 0);
  EXPECT_TRUE(g_surfaceCalls.empty());
}

// When the runtime goes on after an unknown type, the failed creation is reported as well.
TEST_F(BufferGraphicsBuiltins, AFailedCreationIsReportedAfterTheTypeError) {
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  RValue r = Call("buffer_create_from_vertex_buffer", {Num(0), Num(9), Num(1)});
  EXPECT_TRUE(g_ErrorOccurred);
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
  EXPECT_EQ(r.val, -1);
  int32_t last = 0, capacity = 0;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 0);
}

TEST_F(BufferGraphicsBuiltins, CreateHoldsEveryVertexByteFromPositionZero) {
  const int32_t b = static_cast<int32_t>(
      Real("buffer_create_from_vertex_buffer", {Num(0), Num(buffer_grow), Num(4)}));
  ASSERT_GE(b, 0);
  const IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(buffer->type, buffer_grow);
  EXPECT_EQ(buffer->alignment, 4);
  EXPECT_EQ(buffer->usedSize, 12);
  EXPECT_EQ(buffer->position, 0);
  EXPECT_EQ(Bytes(b), g_vertexBuffers[0].bytes);
}

TEST_F(BufferGraphicsBuiltins, CreateExtTakesTheVerticesFromStartCutToTheEnd) {
  struct Row {
    int32_t start, count;
    std::vector<uint8_t> bytes;
  };
  const Row rows[] = {
      {1, 2, {13, 14, 15, 16, 17, 18}},
      {2, 100, {16, 17, 18, 19, 20, 21}},
      {3, 1, {19, 20, 21}},
  };
  for (const Row& row : rows) {
    const int32_t b = static_cast<int32_t>(
        Real("buffer_create_from_vertex_buffer_ext",
             {Num(0), Num(buffer_fixed), Num(1), Num(row.start), Num(row.count)}));
    ASSERT_GE(b, 0) << row.start;
    EXPECT_EQ(Bytes(b), row.bytes) << row.start;
    EXPECT_EQ(Buffer_Get(b)->usedSize, static_cast<int32_t>(row.bytes.size()));
    EXPECT_EQ(Buffer_Get(b)->position, 0);
  }
}

TEST_F(BufferGraphicsBuiltins, CopyFromAVertexBufferLeavesTheDestinationPositionAlone) {
  struct Row {
    int32_t type, size, start, count, offset;
    std::vector<uint8_t> bytes;
  };
  const Row rows[] = {
      // A fixed destination cuts the copy at its end.
      {buffer_fixed, 8, 1, 3, 4, {0, 0, 0, 0, 13, 14, 15, 16}},
      // A grow destination takes it whole.
      {buffer_grow, 2, 3, 1, 4, {0, 0, 0, 0, 19, 20, 21}},
      // A wrap destination continues from its start.
      {buffer_wrap, 4, 0, 1, 2, {12, 0, 10, 11}},
  };
  for (const Row& row : rows) {
    const int32_t b = Create(row.size, row.type, 1);
    Real("buffer_seek", {Num(b), Num(0), Num(1)});
    RValue r = Call("buffer_copy_from_vertex_buffer",
                    {Num(0), Num(row.start), Num(row.count), Num(b), Num(row.offset)});
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
    EXPECT_EQ(Bytes(b), row.bytes) << row.type;
    EXPECT_EQ(Buffer_Get(b)->position, 1) << row.type;
  }
}

TEST_F(BufferGraphicsBuiltins, SurfacesAreReadRowByRowFromTheOffsetAndWrittenWhenCovered) {
  const int32_t grow = Create(0, buffer_grow, 1);
  Call("buffer_get_surface", {Num(grow), Num(5), Num(2)});
  ASSERT_EQ(g_surfaceCalls.size(), 1u);
  EXPECT_EQ(g_surfaceCalls[0].what, "read");
  EXPECT_EQ(g_surfaceCalls[0].width, 2);
  EXPECT_EQ(g_surfaceCalls[0].height, 3);
  std::vector<uint8_t> got = Bytes(grow);
  got.resize(static_cast<size_t>(Buffer_Get(grow)->usedSize));
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Buffer_Get(grow)->position, 14);

  // A row that does not fit a fixed buffer is skipped.
  const int32_t fixed = Create(10, buffer_fixed, 1);
  Call("buffer_get_surface", {Num(fixed), Num(5), Num(2)});
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));

  // Written from the offset only when the bytes there cover the whole surface.
  const int32_t exact = Create(14, buffer_fixed, 1);
  Call("buffer_get_surface", {Num(exact), Num(5), Num(2)});
  g_surfaceCalls.clear();
  Call("buffer_set_surface", {Num(exact), Num(5), Num(2)});
  ASSERT_EQ(g_surfaceCalls.size(), 1u);
  EXPECT_EQ(g_surfaceCalls[0].what, "write");
  EXPECT_EQ(g_written, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  Call("buffer_set_surface", {Num(exact), Num(5), Num(3)});   // one byte short
  Call("buffer_set_surface", {Num(exact), Num(5), Num(-1)});  // negative offset
  Call("buffer_set_surface", {Num(exact), Num(6), Num(0)});   // no device texture
  Call("buffer_get_surface", {Num(fixed), Num(6), Num(0)});
  EXPECT_EQ(g_surfaceCalls.size(), 1u);
}

// Until the graphics layers install their operations there is no vertex buffer and no surface.
TEST_F(BufferGraphicsBuiltins, WithoutAGraphicsLayerEveryOneRefuses) {
  g_BufferGraphicsSeam = nullptr;
  const int32_t b = Create(8, buffer_grow, 1);
  EXPECT_EQ(Raised([&] {
              Call("buffer_copy_from_vertex_buffer", {Num(0), Num(0), Num(1), Num(b), Num(0)});
            }),
            "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
  for (const char* name : {"buffer_get_surface", "buffer_set_surface"})
    EXPECT_EQ(Raised([&] { Call(name, {Num(b), Num(5), Num(0)}); }), "surface does not exist 5");
  EXPECT_EQ(Buffer_Get(b)->usedSize, 0);
  EXPECT_EQ(Buffer_Get(b)->size, 8);
  EXPECT_TRUE(g_surfaceCalls.empty());
}

}  // namespace

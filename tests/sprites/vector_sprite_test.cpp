// Vector sprites: writer-built vector data read from SPRT records and ".kxs" files (header
// forms, every refusal of broken data), gradient colours and fill images, drawing on the
// recording back end (colours, the vertex limit, clips in the stencil, tiling), and the
// decoded masks in a running game's collisions.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/file_access.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"
#include "engine/sprites/vector_sprite.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/draw_device.h"
#include "tests/sprites/sprite_fixture.h"
#include "tools/datafile_writer/datafile_writer.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;

RValue Str(const char* s) {
  RValue v;
  RValueInitConstString(&v, s);
  return v;
}

// A 20 x 20 pixel square (400 twips) of solid red as item 0, placed once in frame 0.
const char* kSquareMesh =
    R"({"fill": 0, "fill_vertices": [0, 0, 400, 0, 400, 400, 0, 400], "fill_triangles": [0, 1, 2, 0, 2, 3])";

std::string Vector(const std::string& header, const std::string& items, const std::string& objects,
                   const std::string& timelineExtra = "") {
  return "{" + header + R"("items": [)" + items + R"(], "timeline": {"bounds": [0, 400, 0, 400], "width": 20,
      "height": 20)" + timelineExtra + R"(, "frames": [{"bounds": [0, 400, 0, 400], "objects": [)" + objects + "]}]}}";
}

std::string Square(const std::string& mesh = std::string(kSquareMesh) + "}", const std::string& fills =
                                                                                  R"([{"solid": 4278190335}])",
                   const std::string& lines = "[]") {
  return R"({"type": "shape", "id": 1, "subshapes": [{"fills": )" + fills + R"(, "lines": )" + lines +
         R"(, "meshes": [)" + mesh + "]}]}";
}

const char* kOneObject = R"({"item": 0, "depth": 1})";

std::vector<uint8_t> Block(const std::string& description) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(DataFileWriter_BuildVector(description, &out, &error)) << error;
  return out;
}

// A data file with one vector sprite record holding the description.
std::string Game(const std::string& vector, const std::string& record = "") {
  return R"({"header": {"bytecode_version": 17, "name": "vec"},
    "sprites": [{"name": "spr_vec", "kind": 1, "width": 20, "height": 20, "origin": [10, 10])" + record +
         R"(, "vector": )" + vector + "}]}";
}

const VectorMesh& FirstMesh(const CSprite* s) {
  return static_cast<const VectorShape*>(s->vectorItems[0])->subshapes[0].meshes[0];
}

TEST(VectorData, HeaderFormsSetTablesVersionAndTheMeshCounts) {
  // Version 6 after a header word with only its top bit set: fringe counts are read.
  spritetest::DataFile v6;
  ASSERT_TRUE(v6.Build(Game(Vector(R"("version": 6,)",
                                   Square(std::string(kSquareMesh) +
                                          R"(, "fill_fringe_edges": [0, 1], "fill_fringe_offsets": [-1, -1, 1, -1,
                                          1, 1, -1, 1], "line": 0, "line_vertices": [0, 0, 10, 0, 10, 10],
                                          "line_triangles": [0, 1, 2], "line_fringe_edges": [1, 2],
                                          "line_fringe_offsets": [0, 1, 0, 1, 0, 1]})",
                                          R"([{"solid": 4278190335}])", "[4278255360]"),
                                   kOneObject))));
  ASSERT_EQ(spritetest::Word(v6.bytes, v6.Record(0) + 84), 6u);                // the record's vector version
  ASSERT_EQ(spritetest::Word(v6.bytes, v6.Record(0) + 88), 0x80000000u);       // no tables
  ASSERT_TRUE(v6.Load());
  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
  EXPECT_EQ(s->frameCount, 1);
  ASSERT_EQ(s->vectorItemCount, 1);
  const VectorMesh& m = FirstMesh(s);
  EXPECT_EQ(m.fillVerts, (std::vector<float>{0, 0, 400, 0, 400, 400, 0, 400}));
  EXPECT_EQ(m.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m.fillFringeEdges, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(m.fillFringeOffsets.size(), 8u);
  EXPECT_EQ(m.lineTriangles, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(m.lineFringeEdges, (std::vector<uint16_t>{1, 2}));
  // No masks: the size is the timeline's right and bottom in pixels; a precise record takes
  // the timeline's box and the record's origin.
  EXPECT_EQ(s->width, 20);
  EXPECT_EQ(s->height, 20);
  EXPECT_EQ(s->bboxRight, 20.0f);
  EXPECT_EQ(s->originX, 10);
  EXPECT_EQ(s->cullRadius, 14);  // sqrt(200) = 14.14, truncated
  Sprite_FreeAll();

  // A header word of 10 without the top bit: 10 bytes of tables padded to 12, version 4, and
  // mesh headers without fringe counts.
  spritetest::DataFile v4;
  ASSERT_TRUE(v4.Build(Game(Vector(R"("version": 4, "plain_header": true, "jpeg_tables": "00112233445566778899",)",
                                   Square(), kOneObject),
                            R"(, "collision": 0, "bbox": [1, 2, 3, 4])")));
  ASSERT_EQ(spritetest::Word(v4.bytes, v4.Record(0) + 88), 10u);
  ASSERT_TRUE(v4.Load());
  s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FirstMesh(s).fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_TRUE(FirstMesh(s).fillFringeEdges.empty());
  // Not precise: the record's box stays.
  EXPECT_EQ(s->bboxLeft, 1.0f);
  EXPECT_EQ(s->bboxRight, 3.0f);
  Sprite_FreeAll();
}

struct BrokenCase {
  const char* name;
  std::string vector;
  const char* reason;
};

TEST(VectorData, BrokenCountsOffsetsAndIndicesAreRefusedWithTheirReason) {
  const std::string mesh = R"({"fill": 0, "fill_vertices": [0, 0, 400, 0, 400, 400, 0, 400])";
  const std::vector<BrokenCase> cases = {
      {"triangle past the vertices", Vector("", Square(mesh + R"(, "fill_triangles": [0, 1, 4]})"), kOneObject),
       "fill triangles"},
      {"line triangle past the vertices",
       Vector("", Square(mesh + R"(, "line": 0, "line_vertices": [0, 0, 1, 1], "line_triangles": [0, 1, 2]})",
                         R"([{"solid": 1}])", "[1]"),
              kOneObject),
       "line triangles"},
      {"fringe edge past the vertices",
       Vector("", Square(mesh + R"(, "fill_triangles": [0, 1, 2], "fill_fringe_edges": [0, 7]})"), kOneObject),
       "fill fringe edges"},
      {"fringe offsets not one per vertex",
       Vector("", Square(mesh + R"(, "fill_triangles": [0, 1, 2], "fill_fringe_offsets": [1, 1]})"), kOneObject),
       "one per vertex"},
      {"fill style past the table", Vector("", Square(R"({"fill": 1, "fill_vertices": [0, 0]})"), kOneObject),
       "fill style"},
      {"line style past the table", Vector("", Square(R"({"line": 0})", "[]"), kOneObject), "line style"},
      {"object naming no item", Vector("", Square(), R"({"item": 1, "depth": 1})"), "names an item"},
      {"gradient naming no page",
       Vector(R"("version": 8,)", Square(std::string(kSquareMesh) + "}", R"([{"gradient": {"page": 0}}])"),
              kOneObject),
       "page entry"},
      {"bitmap naming no page",
       Vector(R"("version": 8,)", R"({"type": "bitmap", "id": 5, "kind": 3, "page": 2}, )" + Square(),
              R"({"item": 1, "depth": 1})"),
       "page entry"},
      {"vertex count past the data",
       Vector("", Square(mesh + R"(, "fill_triangles": [0, 1, 2], "counts": [1000000]})"), kOneObject),
       "fill vertices"},
      {"triangle count past the data",
       Vector("", Square(mesh + R"(, "fill_triangles": [0, 1, 2], "counts": [null, null, 4000000000]})"), kOneObject),
       "fill triangles"},
      {"bitmap bytes past the data",
       Vector("", R"({"type": "bitmap", "id": 5, "kind": 6, "width": 1, "height": 1, "data": "00"})", ""),
       nullptr},
      {"mask shorter than the frame", Vector("", Square(), kOneObject, R"(, "masks": ["85"])"), "shorter"},
  };
  for (const BrokenCase& c : cases) {
    std::vector<uint8_t> block = Block(c.vector);
    ASSERT_FALSE(block.empty()) << c.name;
    CSprite s;
    const char* why = nullptr;
    if (!c.reason) {
      // Control case: well-formed, read whole.
      EXPECT_TRUE(s.LoadVectorData(block.data(), block.size(), 0, 0, &why)) << c.name << ": " << (why ? why : "");
      continue;
    }
    EXPECT_FALSE(s.LoadVectorData(block.data(), block.size(), 0, 0, &why)) << c.name;
    ASSERT_NE(why, nullptr) << c.name;
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(s.vectorItemCount, 0) << c.name;
    EXPECT_EQ(s.vectorTimeline, nullptr) << c.name;
  }
  // Every shorter cut of a good block is refused too, never read past.
  std::vector<uint8_t> good = Block(Vector("", Square(), kOneObject));
  for (size_t cut = 0; cut < good.size(); cut += 4) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    CSprite s;
    EXPECT_FALSE(s.LoadVectorData(part.data(), part.size(), 0, 0, nullptr)) << cut;
  }
  // In a data file the broken record refuses the chunk.
  spritetest::DataFile broken;
  ASSERT_TRUE(broken.Build(Game(cases[0].vector)));
  EXPECT_FALSE(broken.Load());
  Sprite_FreeAll();
}

TEST(VectorData, GradientColoursAndTheirTexels) {
  VectorFillStyle g;
  g.kind = VECTOR_FILL_GRADIENT;
  g.records = {{0, 0xFF0000FFu}, {128, 0xFF00FF00u}, {255, 0xFFFF0000u}};
  EXPECT_EQ(Gradient_ColourAt(&g, 128), 0xFF00FF00u);  // exactly the middle stop
  // f = 128 between the first two: every channel half of each, divided separately.
  EXPECT_EQ(Gradient_ColourAt(&g, 64), 0xFE007F7Fu);
  EXPECT_EQ(Gradient_ColourAt(&g, -5), 0xFF0000FFu);
  EXPECT_EQ(Gradient_ColourAt(&g, 999), 0xFFFF0000u);
  VectorFillStyle equal;
  equal.records = {{0, 0xFF000000u}, {100, 0xFF0000FFu}, {100, 0xFF00FF00u}, {255, 0xFFFFFFFFu}};
  EXPECT_EQ(Gradient_ColourAt(&equal, 100), 0xFF0000FFu);  // the first of two stops at one ratio
  VectorFillStyle none;
  EXPECT_EQ(Gradient_ColourAt(&none, 10), 0u);

  // Radial: the centre texel is position 0, the corner (43.84 / 31 x 255 = 360) the last stop.
  VectorFillStyle radial;
  radial.gradientKind = 1;
  radial.records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
  std::vector<uint32_t> texels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Gradient_Texels(&radial, &texels, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  EXPECT_EQ(texels[31 * 64 + 31], 0xFF0000FFu);
  EXPECT_EQ(texels[0], 0xFFFF0000u);
  radial.gradientKind = 0;
  ASSERT_TRUE(Gradient_Texels(&radial, &texels, &w, &h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(texels[255], 0xFFFF0000u);
  radial.gradientKind = 2;
  EXPECT_FALSE(Gradient_Texels(&radial, &texels, &w, &h));
}

// An RGB JPEG of w x h in one colour; with abbreviated set, its tables and its image as two
// streams (the image without tables).
void EncodeJpeg(int w, int h, const uint8_t rgb[3], bool abbreviated, std::vector<uint8_t>* tables,
                std::vector<uint8_t>* image) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (abbreviated) {
    jpeg_mem_dest(&c, &buffer, &size);
    jpeg_write_tables(&c);
    tables->assign(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
  }
  jpeg_mem_dest(&c, &buffer, &size);
  jpeg_start_compress(&c, abbreviated ? FALSE : TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], rgb, 3);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  image->assign(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&c);
}

struct FillCase {
  const char* name;
  int32_t kind, width, height;
  std::vector<uint8_t> data, palette;
  bool decodes;
};

TEST(VectorData, FillImagesNeedTheDataTheirSizeClaims) {
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<uint8_t> palette = {255, 0, 0, 255, 0, 0, 255, 128};  // red, half-clear blue
  const std::vector<FillCase> cases = {
      {"raw 2 x 2", 6, 2, 2, raw, {}, true},
      {"raw kind 9 short of a pixel", 9, 2, 2, std::vector<uint8_t>(raw.begin(), raw.end() - 4), {}, false},
      {"raw without a size", 7, 0, 2, raw, {}, false},
      // Rows of 3 palette bytes pad to 4.
      {"palette 3 x 2", 5, 3, 2, {0, 1, 0, 9, 1, 1, 0, 9}, palette, true},
      {"palette rows short", 8, 3, 2, {0, 1, 0, 9, 1, 1, 0}, palette, false},
      {"palette index past the palette", 5, 3, 2, {0, 2, 0, 9, 1, 1, 0, 9}, palette, false},
      {"kind 10", 10, 2, 2, raw, palette, false},
  };
  for (const FillCase& c : cases) {
    int32_t w = 0, h = 0;
    uint8_t* px = VectorFill_DecodePixels(c.kind, c.width, c.height, c.data.data(), c.data.size(), nullptr, 0,
                                          c.palette.data(), c.palette.size(), nullptr, 0, &w, &h);
    EXPECT_EQ(px != nullptr, c.decodes) << c.name;
    if (!px) continue;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
    if (c.kind == 6) {
      EXPECT_EQ(std::vector<uint8_t>(px, px + 16), raw);
    }
    if (c.kind == 5) {
      EXPECT_EQ(std::vector<uint8_t>(px + 4, px + 8), std::vector<uint8_t>(palette.begin() + 4, palette.end()));
      EXPECT_EQ(std::vector<uint8_t>(px + 12, px + 16), std::vector<uint8_t>(palette.begin() + 4, palette.end()));
    }
    VN_FREE(px);
  }

  // Kind 0: separate tables read as an abbreviated stream before the image.
  const uint8_t red[3] = {250, 10, 10};
  std::vector<uint8_t> tables, image;
  EncodeJpeg(8, 8, red, true, &tables, &image);
  int32_t w = 0, h = 0;
  uint8_t* px = VectorFill_DecodePixels(0, 0, 0, image.data(), image.size(), nullptr, 0, nullptr, 0, tables.data(),
                                        tables.size(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_GT(px[0], 200);
  EXPECT_LT(px[1], 60);
  VN_FREE(px);
  // Without its tables the image cannot decode, and fails quietly.
  EXPECT_EQ(VectorFill_DecodePixels(1, 0, 0, image.data(), image.size(), nullptr, 0, nullptr, 0, nullptr, 0, &w, &h),
            nullptr);

  // Kind 2: an inflated alpha block shorter than the image sets only its own pixels' alphas.
  std::vector<uint8_t> whole;
  EncodeJpeg(2, 2, red, false, nullptr, &whole);
  const uint8_t alphas[3] = {10, 20, 30};
  std::vector<uint8_t> packed(64);
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, alphas, 3, 9), Z_OK);
  px = VectorFill_DecodePixels(2, 0, 0, whole.data(), whole.size(), packed.data(), packedSize, nullptr, 0, nullptr, 0,
                               &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[3], 10);
  EXPECT_EQ(px[7], 20);
  EXPECT_EQ(px[11], 30);
  EXPECT_EQ(px[15], 255);
  VN_FREE(px);
}

// Drawing on the recording device.
class VectorDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    VertexBuilder_Flush();
    saved_ = g_DebugConsole;
    g_DebugConsole = &debug_;
  }
  void TearDown() override {
    VertexBuilder_Flush();
    g_DebugConsole = saved_;
    g_DrawSwitches = DrawSwitches{};
    sprites_.clear();
    GR_Texture_FreeAll();
  }
  CSprite* Load(const std::string& description) {
    std::vector<uint8_t> block = Block(description);
    sprites_.emplace_back(new CSprite());
    CSprite* s = sprites_.back().get();
    const char* why = nullptr;
    EXPECT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0, &why)) << (why ? why : "");
    s->kind = SPRITE_KIND_VECTOR;
    s->name = "spr_vec";
    return s;
  }
  struct V16 {
    float x, y, z;
    uint32_t colour;
  };
  std::vector<V16> Take() {
    std::vector<V16> out;
    if (g_VertexBatch.format == VF_POSITION_COLOUR && g_VertexBatch.count > 0) {
      out.resize(static_cast<size_t>(g_VertexBatch.count));
      std::memcpy(out.data(), g_VertexBatch.staging, out.size() * sizeof(V16));
    }
    VertexBuilder_Flush();
    return out;
  }

  drawtest::DrawDevice device_;
  TErrStreamConsole debug_;
  tagIConsole* saved_ = nullptr;
  std::vector<std::unique_ptr<CSprite>> sprites_;
};

TEST_F(VectorDrawing, SolidColoursFollowTheDrawColourAndTheFringeFadesOut) {
  // An opaque red square with a fringe along its top edge, drawn white at alpha 1.
  CSprite* s = Load(Vector(R"("version": 6,)",
                           Square(std::string(kSquareMesh) + R"(, "fill_fringe_edges": [0, 1],
                                  "fill_fringe_offsets": [0, -1, 0, -1, 0, -1, 0, -1]})"),
                           kOneObject));
  g_DrawSwitches.swfAntialias = true;
  SpriteDraw(s, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  std::vector<V16> v = Take();
  ASSERT_EQ(v.size(), 12u);  // two fringe triangles, then the two fill triangles
  // (255 x 255) / 256 = 254 on red and alpha; the fringe keeps red with alpha 0.
  EXPECT_EQ(v[0].colour, 0xFE0000FEu);
  EXPECT_EQ(v[2].colour, 0x000000FEu);
  EXPECT_EQ(v[6].colour, 0xFE0000FEu);
  // Twips at scale 1: the square covers 100..120, and the fringe lies just above its top.
  EXPECT_FLOAT_EQ(v[6].x, 100);
  EXPECT_FLOAT_EQ(v[7].x, 120);
  EXPECT_LT(v[2].y, 100.0f);
  EXPECT_GT(v[2].y, 98.0f);

  // With anti-aliasing off no fringe is emitted; the colour takes the draw colour and alpha.
  g_DrawSwitches.swfAntialias = false;
  SpriteDraw(s, 0, 100, 100, 2, 1, 0, 0x00FF00, 0.5f);
  v = Take();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].colour, 0x7E000000u);  // red through green is 0; alpha (255 x 127) / 256 = 126
  EXPECT_FLOAT_EQ(v[1].x, 140);         // scaled by 2 from the origin (0)
}

TEST_F(VectorDrawing, MeshesPastTheVertexLimitAreSkippedWithTheirLine) {
  CSprite sprite;
  auto* shape = new VectorShape();
  shape->type = VECTOR_ITEM_SHAPE;
  shape->subshapes.resize(1);
  VectorSubshape& sub = shape->subshapes[0];
  auto* solid = new VectorFillStyle();
  solid->kind = VECTOR_FILL_SOLID;
  solid->colour = 0xFFFFFFFFu;
  sub.fillStyles.push_back(solid);
  sub.meshes.resize(1);
  VectorMesh& m = sub.meshes[0];
  m.fillStyle = 0;
  m.fillTriangles = {0, 1, 65535};
  const int32_t white[4] = {255, 255, 255, 255}, fringe[4] = {255, 255, 255, 0};
  const int32_t multiply[4] = {256, 256, 256, 256}, add[4] = {};
  Matrix4 identity;
  Matrix_Identity(&identity);
  for (int32_t count : {65536, 65537}) {
    m.fillVerts.assign(static_cast<size_t>(count) * 2, 1.0f);
    const int32_t triangles = sprite.DrawVectorShape(shape, identity, 1, false, false, identity, white, fringe,
                                                     multiply, add, add, nullptr, 0, 0);
    VertexBuilder_Flush();
    EXPECT_EQ(triangles, count == 65536 ? 1 : 0) << count;
    EXPECT_EQ(std::string(debug_.Text() ? debug_.Text() : "").find("SWF subshape has too many verts!!") !=
                  std::string::npos,
              count == 65537)
        << count;
  }
  delete shape;
}

// The depth-stencil state and colour mask each batched draw ran under, by its vertex count.
struct DrawState {
  int32_t count;
  std::string stencil;  // "enable pass func ref"
  int32_t mask;
};

std::vector<DrawState> DrawsOf(const std::vector<std::string>& log) {
  std::vector<DrawState> out;
  std::string stencil = "?";
  int32_t mask = -1;
  for (const std::string& line : log) {
    int de, dw, en;
    unsigned df, rm, wm, fail, dfail, pass, func;
    int ref;
    unsigned bs, bd, as, ad, m;
    int be;
    int kind, layout, count, offset;
    if (std::sscanf(line.c_str(), "DepthStencil %d %d 0x%x stencil %d 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x ref %d", &de, &dw,
                    &df, &en, &rm, &wm, &fail, &dfail, &pass, &func, &ref) == 11) {
      char text[64];
      std::snprintf(text, sizeof text, "%d 0x%x 0x%x %d", en, pass, func, ref);
      stencil = text;
    } else if (std::sscanf(line.c_str(), "Blend %d 0x%x 0x%x 0x%x 0x%x mask %u", &be, &bs, &bd, &as, &ad, &m) == 6) {
      mask = static_cast<int32_t>(m);
    } else if (std::sscanf(line.c_str(), "draw kind %d layout %d count %d offset %d", &kind, &layout, &count,
                           &offset) == 4) {
      out.push_back({count, stencil, mask});
    }
  }
  return out;
}

TEST_F(VectorDrawing, AClipMasksTheObjectsUpToItsDepthAndIsTakenOutBeforeTheNext) {
  // Item i has i + 1 triangles, so each draw tells which item it was.
  std::string items;
  for (int i = 0; i < 4; ++i) {
    std::string tris;
    for (int t = 0; t <= i; ++t) tris += std::string(t ? ", " : "") + "0, 1, 2";
    items += std::string(i ? ", " : "") + Square(R"({"fill": 0, "fill_vertices": [0, 0, 400, 0, 400, 400],
                                                    "fill_triangles": [)" + tris + "]}");
  }
  CSprite* s = Load(Vector("", items,
                           R"({"item": 0, "depth": 1, "clip_depth": 3}, {"item": 1, "depth": 2},
                              {"item": 2, "depth": 3}, {"item": 3, "depth": 4})"));
  device_.Mark();
  SpriteDraw(s, 0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  const std::vector<DrawState> draws = DrawsOf(device_.backend.log);
  // GL names: increment 0x8507, decrement 0x8508, keep 0x1e00; always 0x207, equal 0x202.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].count, 3);  // the clip marks the stencil, writing no colour
  EXPECT_EQ(draws[0].stencil, "1 0x8507 0x207 0");
  EXPECT_EQ(draws[0].mask, 0);
  EXPECT_EQ(draws[1].count, 6 + 9);  // depths 2 and 3 inside the mark (one batch)
  EXPECT_EQ(draws[1].stencil, "1 0x1e00 0x202 1");
  EXPECT_EQ(draws[1].mask, 15);
  EXPECT_EQ(draws[2].count, 3);  // the clip again, taking its mark out before depth 4
  EXPECT_EQ(draws[2].stencil, "1 0x8508 0x207 1");
  EXPECT_EQ(draws[2].mask, 0);
  EXPECT_EQ(draws[3].count, 12);
  EXPECT_EQ(draws[3].stencil.substr(0, 1), "0");
  EXPECT_EQ(draws[3].mask, 15);
  // Every state is back as it was.
  EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_STENCILENABLE), 0);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_COLORWRITEENABLE), 15);
}

TEST_F(VectorDrawing, TilesCoverTheAreaAlongTheTiledAxisOnlyAndAreCapped) {
  CSprite* s = Load(Vector("", Square(), kOneObject));
  // 20-pixel tiles over 100 pixels from x = 5: six columns from -15, all at the sprite's own y.
  s->DrawTiled(0, 5, 7, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1);
  std::vector<V16> v = Take();
  ASSERT_EQ(v.size(), 36u);
  float minX = 1e9f, minY = 1e9f, maxY = -1e9f;
  for (const V16& p : v) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  EXPECT_FLOAT_EQ(minX, -15);
  EXPECT_FLOAT_EQ(minY, 7);
  EXPECT_FLOAT_EQ(maxY, 27);
  // A scale that would need billions of copies keeps the first ones and says so.
  s->DrawTiled(0, 0, 0, 0.0001f, 0.0001f, true, true, 0, 0, 1000, 1000, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  EXPECT_NE(std::string(debug_.Text() ? debug_.Text() : "").find("tiles, the rest are not drawn"), std::string::npos);
}

// The decoded masks in a running game: half of a 20 x 20 frame is solid.
TEST(VectorGame, StoredMasksDecideThePreciseCollisions) {
  std::string runs;
  for (int row = 0; row < 20; ++row) runs += "89 09 ";  // ten set pixels, ten clear
  const std::string vector = Vector("", Square(), kOneObject, R"(, "masks": [")" + runs + R"("])");
  const std::string game = R"({
    "header": {"bytecode_version": 17, "name": "vecgame", "room_order": ["room0"]},
    "code": [{"name": "probe"}], "variables": {"list": []}, "functions": [],
    "sprites": [{"name": "spr_vec", "kind": 1, "collision": 1, "vector": )" + vector + R"(}],
    "objects": [{"name": "obj", "sprite": 0, "events": [{"type": "step", "subtype": 0, "code": "probe"}]}],
    "rooms": [{"name": "room0", "instances": [{"object": "obj", "x": 40, "y": 40, "id": 100001}]}]})";
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  double left = -2, right = -2, box = -2;
  int32_t masks = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    masks = Sprite_Get(0) ? Sprite_Get(0)->maskCount : -1;
    // An instance answers as its reference, noone as a number.
    auto found = [](double x, int precise) {
      RValue r = Call("collision_point", {Num(x), Num(50), Num(0), Num(precise), Num(0)});
      return RValueKindOf(&r) == RVK_REF ? static_cast<double>(r.v32) : r.val;
    };
    left = found(45, 1);
    right = found(55, 1);
    box = found(55, 0);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_EQ(masks, 1);
  EXPECT_EQ(left, 100001);   // the solid half
  EXPECT_EQ(right, -4);      // the clear half, inside the box: noone
  EXPECT_EQ(box, 100001);    // not precise: the box decides
}

// A ".kxs" file added from the save area becomes a vector sprite.
TEST(VectorGame, SpriteAddReadsAVectorFileFromTheSaveArea) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(R"({"header": {"bytecode_version": 17, "name": "kxs", "room_order": ["room0"]},
    "code": [{"name": "probe"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "probe"}]}],
    "rooms": [{"name": "room0", "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]})",
                      &error))
      << error;
  const std::vector<uint8_t> file = Block(Vector("", Square(), kOneObject));
  double added = -2, broken = -2, width = -1, frames = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    ASSERT_TRUE(LoadSave_WriteSaveFile("shape.KXS", file.data(), file.size()));
    ASSERT_TRUE(LoadSave_WriteSaveFile("broken.kxs", file.data(), file.size() / 2));
    auto add = [](const char* file) {
      RValue name = Str(file);
      const double index = drawtest::CallNumber("sprite_add", {name, Num(1), Num(0), Num(0), Num(3), Num(4)});
      RValueDestroy(&name);
      return index;
    };
    added = add("shape.KXS");
    broken = add("broken.kxs");
    if (added >= 0) {
      width = drawtest::CallNumber("sprite_get_width", {Num(added)});
      frames = drawtest::CallNumber("sprite_get_number", {Num(added)});
    }
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_GE(added, 0);
  EXPECT_EQ(broken, -1);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(frames, 1);
}

}  // namespace

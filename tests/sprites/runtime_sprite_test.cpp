// Sprites built at run time and fetched ones: replies put on the request list as the HTTP layer
// leaves them (404, empty, PNG, JPEG under another name, broken GIF, deleted sprite) give the
// "Image Loaded" map and fill the sprite before the event; pictures are told apart by their
// first bytes; strips give at most one frame per column; a reassigned sprite reads no stored
// mask of another size.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/sprite_fixture.h"

namespace {

std::string Png(int32_t w, int32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 255);
  uint8_t* png = nullptr;
  size_t size = 0;
  std::string out;
  if (WritePNG_ToMemory(rgba.data(), w, h, &png, &size)) out.assign(reinterpret_cast<char*>(png), size);
  VN_FREE(png);
  return out;
}

std::string Jpeg(int32_t w, int32_t h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w * 3), 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  free(out);
  return bytes;
}

struct Seen {
  int32_t subtype = 0;
  std::string filename;
  double id = -9, httpStatus = -9, status = -9;
  int32_t frames = -1, width = -1;  // the sprite while the event runs
};

double MapNumber(CDS_Map* map, const char* key) {
  RValue k = {};
  RValueInitString(&k, key);
  const DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  return e ? e->value.val : -99;
}

std::string MapText(CDS_Map* map, const char* key) {
  RValue k = {};
  RValueInitString(&k, key);
  const DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e || RValueKindOf(&e->value) != RVK_STRING || !e->value.pRefString || !e->value.pRefString->text) return "";
  return e->value.pRefString->text;
}

struct Recorder {
  std::vector<Seen> seen;
  static void Raise(int32_t subtype, void* user) {
    auto* self = static_cast<Recorder*>(user);
    Seen s;
    s.subtype = subtype;
    if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
      s.filename = MapText(map, "filename");
      s.id = MapNumber(map, "id");
      s.httpStatus = MapNumber(map, "http_status");
      s.status = MapNumber(map, "status");
      if (const CSprite* sprite = Sprite_Get(static_cast<int32_t>(s.id))) {
        s.frames = sprite->frameCount;
        s.width = sprite->width;
      }
    }
    self->seen.push_back(s);
  }
};

class RuntimeSprites : public ::testing::Test {
 protected:
  void SetUp() override { Sprite_Init(); }
  void TearDown() override {
    HttpRequests_DropAll();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
  }
  // A finished request for a new URL sprite, as the request thread leaves it.
  int32_t Reply(const std::string& url, int32_t httpStatus, const std::string& body, int32_t frames, int32_t flags) {
    int32_t index = -1;
    SpriteLoadRequest* record = Sprite_CreateForAsyncLoad(&index, 1, 2, frames, flags);
    auto* r = new HTTP_REQ_CONTEXT(url.c_str(), static_cast<int32_t>(body.size()), Sprite_AsyncLoadComplete,
                                   Sprite_AsyncRequestFree, record, true);
    if (!body.empty()) std::memcpy(r->data, body.data(), body.size());
    r->received = static_cast<int32_t>(body.size());
    r->httpStatus = httpStatus;
    r->state = HTTP_STATE_FINISHED;
    return index;
  }
  ConsoleCapture debug_{&g_DebugConsole};
};

TEST_F(RuntimeSprites, RepliesGiveTheImageLoadedMapAndFillTheSpriteFirst) {
  struct Case {
    const char* what;
    const char* url;
    int32_t httpStatus;
    std::string body;
    int32_t frames;
    bool deleteFirst;
    double status;
    int32_t framesAtEvent, widthAtEvent;
    bool decodeFailure;
  };
  const Case cases[] = {
      {"404 with a page", "http://h/missing.png", 404, "<html>not here</html>", 1, false, 0, 0, 1, false},
      {"200 and no body", "http://h/empty.png", 200, "", 1, false, -1, 0, 1, false},
      {"a PNG strip", "http://h/strip.png", 200, Png(8, 4), 2, false, 0, 2, 4, false},
      {"a JPEG by its bytes, whatever its name", "http://h/photo.png", 200, Jpeg(6, 3), 1, false, 0, 1, 6, false},
      {"a broken GIF", "http://h/bad.gif", 200, "GIF89a-and-then-nothing", 1, false, 0, 0, 1, true},
      {"deleted before the reply", "http://h/gone.png", 200, Png(2, 2), 1, true, 0, -1, -1, false},
  };
  std::vector<int32_t> indexes;
  for (const Case& c : cases) {
    const int32_t i = Reply(c.url, c.httpStatus, c.body, c.frames, SPRITE_LOAD_PRECISE);
    if (c.deleteFirst) Sprite_Delete(i);
    indexes.push_back(i);
  }
  Recorder recorder;
  const AsyncEventDispatcher dispatcher{Recorder::Raise, &recorder};
  HttpRequests_Process(&dispatcher);
  EXPECT_EQ(HttpRequests_Count(), 0);
  ASSERT_EQ(recorder.seen.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const Seen& s = recorder.seen[k];
    EXPECT_EQ(s.subtype, 60) << c.what;
    EXPECT_EQ(s.filename, c.url) << c.what;
    EXPECT_EQ(s.id, indexes[k]) << c.what;
    EXPECT_EQ(s.httpStatus, c.httpStatus) << c.what;
    EXPECT_EQ(s.status, c.status) << c.what;
    EXPECT_EQ(s.frames, c.framesAtEvent) << c.what;
    EXPECT_EQ(s.width, c.widthAtEvent) << c.what;
    const std::string line = std::string("Failed to decode data in Sprite_Add ") + c.url + "\n";
    const auto& lines = debug_.lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), line) != lines.end(), c.decodeFailure) << c.what;
  }
  // The name a fetched sprite got at once stays; the record's origin and flags reach it.
  EXPECT_STREQ(Sprite_GetName(indexes[2]), ("__newsprite" + std::to_string(indexes[2])).c_str());
  EXPECT_EQ(Sprite_Get(indexes[2])->originX, 1);
  EXPECT_EQ(Sprite_Get(indexes[2])->precise, 1);
  EXPECT_EQ(Sprite_Get(indexes[2])->transparent, 0);
  EXPECT_FALSE(Sprite_Exists(indexes[5]));
}

TEST_F(RuntimeSprites, PicturesAreToldApartByTheirFirstBytes) {
  CSprite s;
  const std::string jpeg = Jpeg(5, 4);
  ASSERT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
  ASSERT_TRUE(s.LoadFromBytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), 1, false, false, false, 0,
                              0, true));
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 4);
  // Anything else, or a signature cut short, is no picture and changes nothing.
  for (const std::string& bytes : {std::string("\xFF\xD8"), std::string("\x89PN"), std::string("BM not a picture")}) {
    EXPECT_FALSE(s.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1, false, false,
                                 false, 0, 0, true));
    EXPECT_EQ(s.width, 5);
  }
}

TEST_F(RuntimeSprites, AStripGivesAtMostOneFramePerColumn) {
  std::vector<uint8_t> pixels(4 * 2 * 4, 0xFF);
  BitmapLoader* loader = BitmapLoader_FromPixels(pixels.data(), 4, 2);
  ASSERT_NE(loader, nullptr);
  TBitmap* picture = loader->GetBitmap(0);
  struct Case {
    int32_t asked, frames, width;
  };
  for (const Case& c : {Case{1000000000, 4, 1}, Case{3, 3, 1}, Case{2, 2, 2}, Case{0, 1, 4}, Case{-7, 1, 4}}) {
    CSprite s;
    s.LoadStrip(picture, false, false, c.asked, true);
    EXPECT_EQ(s.frameCount, c.frames) << c.asked;
    EXPECT_EQ(s.bitmapCount, c.frames) << c.asked;
    EXPECT_EQ(s.width, c.width) << c.asked;
  }
  delete picture;
  delete loader;
  // Pixels asked to become more frames than columns are refused, and the sprite keeps what it had.
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 4, 2, 2, false, false, false, 0, 0, true));
  EXPECT_FALSE(s.LoadFromPixels(pixels.data(), 4, 2, 5, false, false, false, 0, 0, true));
  EXPECT_EQ(s.frameCount, 2);
  EXPECT_EQ(s.bitmapCount, 2);
  EXPECT_EQ(s.width, 2);
}

TEST_F(RuntimeSprites, ASpriteMergedWithItselfDoublesItsFrames) {
  std::vector<uint8_t> pixels(6 * 2 * 4, 0xFF);
  pixels[3] = 0;  // pixel (0, 0) of frame 0 clear
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 6, 2, 3, true, true, false, 0, 0, true));
  ASSERT_TRUE(s.AppendFrames(&s));
  EXPECT_EQ(s.frameCount, 6);
  ASSERT_EQ(s.bitmapCount, 6);
  EXPECT_EQ(s.textureCount, 6);
  for (int32_t f = 0; f < 6; ++f) EXPECT_EQ(s.bitmaps[f]->GetWidth(), 2) << f;
  EXPECT_EQ(s.bitmaps[3]->GetData(nullptr)[0] >> 24, 0u);  // frame 0 again
  EXPECT_EQ(s.bitmaps[4]->GetData(nullptr)[0] >> 24, 0xFFu);
}

TEST_F(RuntimeSprites, AFrameScaledToNothingIsReadBackWithoutDividingByItsScale) {
  Sprite_FreeAll();
  spritetest::DataFile file;
  ASSERT_TRUE(file.Build(R"({
    "texture_pages": [{"raw": {"width": 2, "height": 2, "texels": [4278190335, 4278255360, 4294901760, 4294967295]}}],
    "page_entries": [{"w": 2, "h": 2, "target_w": 0, "target_h": 0, "frame_w": 2, "frame_h": 2}],
    "sprites": [{"name": "spr_gone", "width": 2, "height": 2, "collision": 0, "frames": [0]}]})"));
  const spritetest::Chunk txtr = spritetest::FindChunk(file.bytes, "TXTR");
  ASSERT_TRUE(TexturePages_Load(file.bytes.data(), file.size, txtr.offset, txtr.size, file.tpag.offset, file.tpag.size));
  Sprite_Init();
  ASSERT_TRUE(file.Load());
  Sprite_InitTextures();
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_GE(copy, 0);
  const CSprite* s = Sprite_Get(copy);
  ASSERT_EQ(s->bitmapCount, 1);
  EXPECT_EQ(s->bitmaps[0]->GetWidth(), 2);  // read at scale 1
  EXPECT_EQ(s->bitmaps[0]->GetData(nullptr)[3], 4294967295u);
}

TEST_F(RuntimeSprites, AReassignedSpriteReadsNoStoredMaskOfAnotherSize) {
  Sprite_FreeAll();
  spritetest::DataFile file;
  ASSERT_TRUE(file.Build(R"({
    "page_entries": [{"w": 4, "h": 2}, {"w": 3, "h": 3}],
    "sprites": [
      {"name": "spr_a", "width": 4, "height": 2, "collision": 1, "frames": [0, 0],
       "masks": [["#..#", "...."]]},
      {"name": "spr_b", "width": 3, "height": 3, "collision": 1, "frames": [1], "masks": [["#..", ".#.", "..#"]]}]})"));
  Sprite_Init();
  ASSERT_TRUE(file.Load());
  CSprite* a = Sprite_Get(0);
  ASSERT_NE(a->GetMask(1), nullptr);
  EXPECT_EQ(a->maskPerFrame, 0);  // one stored mask for both frames
  // From a sprite with frames of its own: the masks are built from those frames, one per frame.
  std::vector<uint8_t> pixels(6 * 5 * 4, 0xFF);
  pixels[3] = 0;  // pixel (0, 0) clear
  const int32_t made = Sprite_CreateNew();
  ASSERT_TRUE(Sprite_Get(made)->LoadFromPixels(pixels.data(), 6, 5, 2, true, true, false, 0, 0, true));
  ASSERT_TRUE(Sprite_Assign(0, made));
  EXPECT_EQ(a->fileMasks, nullptr);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(a->maskPerFrame, 1);
  ASSERT_EQ(a->maskCount, 2);
  EXPECT_FALSE(a->MaskBitSet(0, 0, a->GetMask(0)));
  EXPECT_TRUE(a->MaskBitSet(0, 0, a->GetMask(1)));  // frame 1 has its own mask
  // From a data-file sprite: its stored masks come along with its frames.
  ASSERT_TRUE(Sprite_Assign(0, 1));
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(a->GetMask(0), Sprite_Get(1)->GetMask(0));
}

}  // namespace

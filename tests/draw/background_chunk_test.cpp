// The BGND reader on writer-built images with single faults put in: each refused with its
// reason and nothing kept; the sound image reads back whole.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/draw/background.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

class Lines : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    text += buf;
    return nullptr;
  }
  std::string text;
};

const char* kDescription = R"({
  "header": {"bytecode_version": 17, "name": "bgnd"},
  "texture_pages": [{"raw": {"width": 4, "height": 2, "texels": [0, 0, 0, 0, 0, 0, 0, 0]}}],
  "page_entries": [{"w": 4, "h": 2}],
  "backgrounds": [{"name": "ts", "page_entry": 0, "tile_width": 2, "tile_height": 2, "tile_columns": 2,
                   "frame_count": 1, "tile_count": 2, "frames": [0, 1]}]
})";

struct Chunk {
  uint32_t offset = 0, size = 0;
};

Chunk Find(const std::vector<uint8_t>& image, const char* tag) {
  for (uint32_t at = 8; at + 8 <= image.size();) {
    uint32_t size;
    std::memcpy(&size, &image[at + 4], 4);
    if (std::memcmp(&image[at], tag, 4) == 0) return Chunk{at + 8, size};
    at += 8 + size;
  }
  return Chunk{};
}

uint32_t Word(const std::vector<uint8_t>& image, uint32_t at) {
  uint32_t w;
  std::memcpy(&w, &image[at], 4);
  return w;
}
void Put(std::vector<uint8_t>* image, uint32_t at, uint32_t w) { std::memcpy(&(*image)[at], &w, 4); }

class BackgroundChunk : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ErrorConsole;
    g_ErrorConsole = &lines_;
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kDescription, &image_, &error)) << error;
  }
  void TearDown() override {
    Background_FreeAll();
    TexturePages_Forget();
    GR_Texture_FreeAll();
    g_ErrorConsole = saved_;
  }
  bool Load(std::vector<uint8_t>& image, Chunk bgnd) {
    const Chunk txtr = Find(image, "TXTR"), tpag = Find(image, "TPAG");
    const uint32_t size = static_cast<uint32_t>(image.size());
    if (!TexturePages_Load(image.data(), size, txtr.offset, txtr.size, tpag.offset, tpag.size)) return false;
    return Background_LoadChunk(image.data(), size, bgnd.offset, bgnd.size, true);
  }

  Lines lines_;
  tagIConsole* saved_ = nullptr;
  std::vector<uint8_t> image_;
};

TEST_F(BackgroundChunk, TheSoundImageReadsWhole) {
  ASSERT_TRUE(Load(image_, Find(image_, "BGND"))) << lines_.text;
  const CBackground* b = Background_Get(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pageEntry, TexturePages_Entry(0));
  EXPECT_EQ(b->GetWidth(), 4);
  EXPECT_EQ(b->FrameTile(1, 0), 1u);
  EXPECT_STREQ(Background_GetName(0), "ts");
}

TEST_F(BackgroundChunk, FaultsAreRefusedAndNothingIsKept) {
  const Chunk bgnd = Find(image_, "BGND");
  const uint32_t record = Word(image_, bgnd.offset + 4);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*, Chunk*)> fault;
    const char* reason;
  };
  const Case cases[] = {
      {"a count past the chunk", [&](std::vector<uint8_t>* im, Chunk*) { Put(im, bgnd.offset, 1000); },
       "the table lies outside the chunk"},
      {"a record past the chunk", [&](std::vector<uint8_t>* im, Chunk*) { Put(im, bgnd.offset + 4, bgnd.offset + bgnd.size - 8); },
       "background 0: the record lies outside the chunk"},
      {"a name past the file",
       [&](std::vector<uint8_t>* im, Chunk*) { Put(im, record, static_cast<uint32_t>(im->size()) + 5); },
       "background 0: the name lies outside the file"},
      {"a page entry that is not TPAG's", [&](std::vector<uint8_t>* im, Chunk*) { Put(im, record + 16, record); },
       "background 0: the page entry is not one of TPAG's"},
      {"a frame table cut off", [&](std::vector<uint8_t>*, Chunk* c) { c->size -= 4; },
       "background 0: the frame table lies outside the chunk"},
      {"a tile layout cut off", [&](std::vector<uint8_t>*, Chunk* c) { c->size = record - c->offset + 40; },
       "background 0: the tile layout lies outside the chunk"},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> image = image_;
    Chunk c = bgnd;
    k.fault(&image, &c);
    lines_.text.clear();
    EXPECT_FALSE(Load(image, c)) << k.what;
    EXPECT_NE(lines_.text.find(std::string("Broken data file: chunk BGND: ") + k.reason), std::string::npos)
        << k.what << ": " << lines_.text;
    EXPECT_EQ(Background_Count(), 0) << k.what;
    TexturePages_Forget();
    GR_Texture_FreeAll();
  }
}

}  // namespace

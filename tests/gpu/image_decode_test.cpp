#include "engine/gpu/image_decode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/core/error.h"
#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/io/file_access.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "tests/gpu/image_fixtures.h"
#include "tests/io/file_roots.h"

namespace {

using image_fixtures::MakePng;
using Pixels = std::vector<uint8_t>;

Pixels Take(uint8_t* p, int32_t w, int32_t h) {
  Pixels out;
  if (p) out.assign(p, p + static_cast<size_t>(w) * h * 4);
  VN_FREE(p);
  return out;
}

Pixels DecodePng(const std::vector<uint8_t>& file, int32_t* w, int32_t* h) {
  PngDecoder d;
  d.data = file.data();
  d.size = file.size();
  if (!ReadPNG(&d)) return {};
  *w = d.width;
  *h = d.height;
  return Take(d.pixels, d.width, d.height);
}

// Every colour type and legal depth, plain and interlaced, against the pixels they were made
// from: low grey depths expand by bit replication, 16-bit channels keep their high byte, grey
// and RGB transparency chunks are ignored, a palette's transparency becomes alpha.
TEST(ImageDecode, PngEveryColourTypeAndDepthGivesRgba) {
  struct Case { int type, depth; };
  const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2}, {3, 4},
                        {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const int w = 11, h = 9;
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      for (bool trns : {false, true}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " depth " << c.depth << " interlaced " << interlaced
                                        << " tRNS " << trns);
        const int channels = c.type == 0 || c.type == 3 ? 1 : c.type == 2 ? 3 : c.type == 4 ? 2 : 4;
        const int maxv = (1 << c.depth) - 1;
        std::vector<uint16_t> samples;
        for (int i = 0; i < w * h * channels; ++i) samples.push_back(static_cast<uint16_t>((i * 7919 + 13) % (maxv + 1)));
        std::vector<uint8_t> palette, trnsBody;
        if (c.type == 3) {
          for (int k = 0; k <= maxv; ++k) palette.insert(palette.end(), {uint8_t(k * 3), uint8_t(255 - k), uint8_t(k * 5)});
          if (trns) for (int k = 0; k <= maxv; ++k) trnsBody.push_back(static_cast<uint8_t>(k * 11));
        } else if (trns && (c.type == 0 || c.type == 2)) {
          // the colour of sample 0, which would turn transparent if the chunk were applied
          for (int k = 0; k < channels; ++k) trnsBody.insert(trnsBody.end(), {uint8_t(samples[k] >> 8), uint8_t(samples[k])});
        }
        if (trns && trnsBody.empty()) continue;
        const auto file = MakePng(w, h, c.type, c.depth, interlaced, samples, palette, trnsBody);
        int32_t gw = 0, gh = 0;
        const Pixels got = DecodePng(file, &gw, &gh);
        ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 4);
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, h);
        auto eight = [&](uint16_t v) -> uint8_t {
          if (c.depth == 16) return static_cast<uint8_t>(v >> 8);
          if (c.depth == 8) return static_cast<uint8_t>(v);
          return static_cast<uint8_t>(v * 255 / maxv);  // bit replication
        };
        for (int i = 0; i < w * h; ++i) {
          const uint16_t* s = &samples[i * channels];
          uint8_t want[4];
          if (c.type == 3) {
            want[0] = palette[s[0] * 3];
            want[1] = palette[s[0] * 3 + 1];
            want[2] = palette[s[0] * 3 + 2];
            want[3] = trns ? trnsBody[s[0]] : 255;
          } else if (c.type == 0 || c.type == 4) {
            want[0] = want[1] = want[2] = eight(s[0]);
            want[3] = c.type == 4 ? eight(s[1]) : 255;
          } else {
            want[0] = eight(s[0]);
            want[1] = eight(s[1]);
            want[2] = eight(s[2]);
            want[3] = c.type == 6 ? eight(s[3]) : 255;
          }
          ASSERT_EQ(0, std::memcmp(&got[i * 4], want, 4)) << "pixel " << i;
        }
      }
    }
  }
}

TEST(ImageDecode, PngRefusals) {
  ConsoleCapture capture(&g_DebugConsole);
  std::vector<uint8_t> notPng = {0x88, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  int32_t w = 0, h = 0;
  EXPECT_TRUE(DecodePng(notPng, &w, &h).empty());
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "Not a PNG\n");
  EXPECT_EQ(capture.lines()[1], "ReadPNG :: a PNG error occured\n");

  const auto good = MakePng(4, 4, 2, 8, false, std::vector<uint16_t>(48, 9));
  // cut anywhere before the end chunk (which is not read): a libpng error, never a read past the data
  for (size_t cut = 0; cut < good.size() - 12; cut += 3) {
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_TRUE(DecodePng(part, &w, &h).empty()) << cut;
  }
  // sides above the texture limit are refused before the image is allocated
  const auto huge = MakePng(4097, 1, 0, 1, false, std::vector<uint16_t>(4097, 1));
  EXPECT_FALSE(ReadPNG_GetSize(huge.data(), huge.size(), &w, &h));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_TRUE(ReadPNG_GetSize(good.data(), good.size(), &w, &h));
  EXPECT_EQ(w, 4);
}

TEST(ImageDecode, PngWriteThenReadRoundTrips) {
  const int w = 7, h = 5;
  Pixels src(w * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 1);
  uint8_t* file = nullptr;
  size_t size = 0;
  ASSERT_TRUE(WritePNG_ToMemory(src.data(), w, h, &file, &size));
  std::vector<uint8_t> bytes(file, file + size);
  VN_FREE(file);
  int32_t gw = 0, gh = 0;
  EXPECT_EQ(DecodePng(bytes, &gw, &gh), src);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(gh, h);
}

TEST(ImageDecode, DownscaledHalvesByTheGlobalScale) {
  // 4 x 4 RGBA: channel values chosen so each 2 x 2 average is exact and distinct
  std::vector<uint16_t> s(64);
  for (int i = 0; i < 64; ++i) s[i] = static_cast<uint16_t>(i * 4);
  const auto png = MakePng(4, 4, 6, 8, false, s);
  struct Case { int scale; bool scalable; int side; };
  for (Case c : {Case{1, true, 4}, {2, true, 2}, {4, true, 1}, {8, true, 1}, {8, false, 4}}) {
    g_TextureGlobalScale = c.scale;
    int32_t w = 0, h = 0;
    uint8_t* p = ReadPNG_Downscaled(png.data(), png.size(), &w, &h, c.scalable);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, c.side) << c.scale;
    EXPECT_EQ(h, c.side);
    if (c.side == 2) {
      // top-left: the mean of source pixels 0, 1, 4 and 5, channel by channel
      for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k], (s[k] + s[4 + k] + s[16 + k] + s[20 + k]) / 4);
    }
    ReadPNG_FreeDecoder();
  }
  g_TextureGlobalScale = 1;
  int32_t w = 0, h = 0;
  ConsoleCapture capture(&g_DebugConsole);
  const std::vector<uint8_t> junk(20, 1);
  EXPECT_EQ(ReadPNG_Downscaled(junk.data(), junk.size(), &w, &h, true), nullptr);
  EXPECT_EQ(w, -1);
  ReadPNG_FreeDecoder();
}

// ---- quick images ----

std::vector<uint8_t> Quick(int w, int h, std::vector<uint8_t> stream) {
  std::vector<uint8_t> b = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0};
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

Pixels DecodeQuick(const std::vector<uint8_t>& blob) {
  int32_t w = 0, h = 0;
  // an exact copy so a read past the end is caught
  std::vector<uint8_t> copy(blob);
  uint8_t* p = ReadQuickImage(copy.data(), copy.size(), &w, &h);
  return Take(p, w, h);
}

TEST(ImageDecode, QuickImageChunks) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<uint8_t> stream;
    Pixels want;  // empty: refused
  };
  const Case cases[] = {
      {"literal then short run", 5, 1, {0xFF, 10, 20, 30, 40, 0x43}, Pixels{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
      {"small difference of -1 each", 1, 1, {0xBF}, Pixels{255, 255, 255, 255}},
      {"first index chunk", 1, 1, {0x00}, Pixels{0, 0, 0, 0}},
      {"medium difference", 1, 1, {0xC1, 0xF2}, Pixels{1, 255, 2, 255}},
      {"large difference", 1, 1, {0xE0, 0x80 | (3 << 2) | 1, (1 << 5) | 0x1F}, Pixels{1, 3, 9, 254}},
      {"literal alpha only then index of it", 2, 1, {0xF1, 7, uint8_t((0 ^ 0 ^ 0 ^ 7) & 63)}, Pixels{0, 0, 0, 7, 0, 0, 0, 7}},
      {"long run stops at the last pixel", 3, 1, {0xF8, 5, 0x60, 0}, Pixels{5, 0, 0, 255, 5, 0, 0, 255, 5, 0, 0, 255}},
      {"truncated stream leaves zeros", 3, 1, {0xFF, 1, 2}, Pixels(12, 0)},
      {"width 0", 0, 1, {0x00}, {}},
      {"height 0", 1, 0, {0x00}, {}},
      {"too wide for a texture", 4097, 1, {0x00}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeQuick(Quick(c.w, c.h, c.stream)), c.want);
  }
  EXPECT_TRUE(DecodeQuick({'f', 'i', 'o', 'q', 1, 0, 1, 0, 0, 0, 0}).empty()) << "under 12 bytes";
  EXPECT_TRUE(DecodeQuick({'f', 'i', 'o', 'x', 1, 0, 1, 0, 0, 0, 0, 0, 0}).empty()) << "bad magic";
  int32_t w = 0, h = 0;
  const auto blob = Quick(300, 2, {});
  ReadQuickImage_GetSize(blob.data(), blob.size(), &w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 2);
}

#include <bzlib.h>

std::vector<uint8_t> Packed(const std::vector<uint8_t>& inner, uint32_t declared, int w, int h) {
  std::vector<uint8_t> out(inner.size() * 2 + 600);
  unsigned int size = static_cast<unsigned int>(out.size());
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                           const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                           static_cast<unsigned int>(inner.size()), 9, 0, 0);
  out.resize(size);
  std::vector<uint8_t> b = {'2', 'z', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                            uint8_t(declared), uint8_t(declared >> 8), uint8_t(declared >> 16), uint8_t(declared >> 24)};
  b.insert(b.end(), out.begin(), out.end());
  return b;
}

TEST(ImageDecode, PackedQuickImageMustUnpackToWhatItDeclares) {
  const auto inner = Quick(2, 1, {0xFF, 1, 2, 3, 4, 0x40});
  const Pixels want = {1, 2, 3, 4, 1, 2, 3, 4};
  const uint32_t n = static_cast<uint32_t>(inner.size());
  EXPECT_EQ(DecodeQuick(Packed(inner, n, 2, 1)), want);
  EXPECT_TRUE(DecodeQuick(Packed(inner, n + 1, 2, 1)).empty()) << "declared size larger than the data";
  EXPECT_TRUE(DecodeQuick(Packed(inner, n - 1, 2, 1)).empty()) << "declared size smaller than the data";
  EXPECT_TRUE(DecodeQuick(Packed(inner, n, 3, 1)).empty()) << "inner header of another size";
  EXPECT_TRUE(DecodeQuick(Packed(inner, 0xFFFFFFF0u, 2, 1)).empty()) << "a size no image needs";
  auto cut = Packed(inner, n, 2, 1);
  cut.resize(cut.size() - 5);
  EXPECT_TRUE(DecodeQuick(cut).empty());
}

// ---- GIF ----

struct GifSink {
  std::vector<uint8_t> bytes;
};

int GifWriteFn(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<GifSink*>(gif->UserData)->bytes.insert(static_cast<GifSink*>(gif->UserData)->bytes.end(), data, data + length);
  return length;
}

std::vector<uint8_t> MakeGif(int w, int h, const std::vector<uint8_t>& indices, int transparent) {
  GifSink sink;
  int err = 0;
  GifFileType* gif = EGifOpen(&sink, GifWriteFn, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {10, 20, 250}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  if (transparent >= 0) {
    GifByteType ext[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(indices.begin(), indices.end());
  EGifPutLine(gif, line.data(), static_cast<int>(line.size()));
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return sink.bytes;
}

TEST(ImageDecode, GifFirstFrameThroughItsColourMap) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2};
  for (int transparent : {-1, 2}) {
    SCOPED_TRACE(transparent);
    auto file = MakeGif(3, 2, indices, transparent);
    int32_t w = 0, h = 0;
    const Pixels got = Take(ReadGIF(file.data(), file.size(), &w, &h), 3, 2);
    ASSERT_EQ(got.size(), 24u);
    const uint8_t map[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {10, 20, 250}};
    for (int i = 0; i < 6; ++i) {
      const Pixels want = {map[indices[i]][0], map[indices[i]][1], map[indices[i]][2],
                           uint8_t(indices[i] == transparent ? 0 : 255)};
      EXPECT_EQ(Pixels(got.begin() + i * 4, got.begin() + i * 4 + 4), want) << i;
    }
    for (size_t cut = 0; cut + 1 < file.size(); cut += 2) {
      std::vector<uint8_t> part(file.begin(), file.begin() + cut);
      uint8_t* p = ReadGIF(part.data(), part.size(), &w, &h);
      VN_FREE(p);  // a cut file may still hold a whole first frame; it must not read past its end
    }
  }
  const auto wide = MakeGif(4097, 1, std::vector<uint8_t>(4097, 1), -1);
  int32_t w = 0, h = 0;
  EXPECT_EQ(ReadGIF(wide.data(), wide.size(), &w, &h), nullptr);
}

// ---- JPEG ----

std::vector<uint8_t> MakeJpeg(int w, int h, int components, const std::vector<uint8_t>& samples) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[c.next_scanline * w * components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

TEST(ImageDecode, JpegGreyColourAndCmyk) {
  const int w = 8, h = 8;
  for (int comps : {1, 3, 4}) {
    SCOPED_TRACE(comps);
    std::vector<uint8_t> samples;
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < comps; ++k) samples.push_back(static_cast<uint8_t>(40 + 50 * k));  // flat: near lossless
    auto file = MakeJpeg(w, h, comps, samples);
    int32_t gw = 0, gh = 0;
    const Pixels got = Take(ReadJPEG(file.data(), file.size(), &gw, &gh), w, h);
    ASSERT_EQ(got.size(), static_cast<size_t>(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
      for (int k = 0; k < 3; ++k) {
        const int want = comps == 1 ? 40 : 40 + 50 * k;
        EXPECT_NEAR(got[i * 4 + k], want, 2) << i;
      }
      if (comps != 4) EXPECT_EQ(got[i * 4 + 3], 255);
      else EXPECT_NEAR(got[i * 4 + 3], 190, 2);
    }
  }
}

TEST(ImageDecode, JpegFatalErrorIsRaisedOutsideTheLibrary) {
  std::vector<uint8_t> bad = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02};  // a frame header cut short
  bad.resize(40, 0);
  int32_t w = 0, h = 0;
  bool raised = false;
  try {
    uint8_t* p = ReadJPEG(bad.data(), bad.size(), &w, &h);
    VN_FREE(p);
  } catch (const KXTSLException&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  // with errors suppressed the raise returns and the call gives nothing
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  EXPECT_EQ(ReadJPEG(bad.data(), bad.size(), &w, &h), nullptr);
  EXPECT_TRUE(g_ErrorOccurred);
  g_ErrorsSuppressed = false;
  g_ErrorOccurred = false;
}

// ---- queued decoding, pumped on this thread ----

struct Result {
  Pixels pixels;
  int32_t w = 0, h = 0;
  int calls = 0;
};

void Collect(uint8_t* pixels, int32_t w, int32_t h, void* user) {
  auto* r = static_cast<Result*>(user);
  ++r->calls;
  r->w = w;
  r->h = h;
  r->pixels = Take(pixels, w, h);
}

TEST(ImageDecode, QueuedDecodesRunWhenTheWorkerIsPumped) {
  JobWorkerPool pool{};
  JobWorkers_InitForProcessors(&pool, 3);  // one worker, never started
  const auto png = MakePng(3, 2, 6, 8, false, std::vector<uint16_t>(24, 77));
  g_TextureGlobalScale = 4;  // 3 x 2 halves once, then a side is below 2
  const auto quick = Quick(2, 1, {0xFF, 1, 2, 3, 4, 0x40});
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  Result a, b, c, d;
  EXPECT_TRUE(ReadPNG_DecodeAsync(&pool, png.data(), png.size(), Collect, &a, true));
  EXPECT_TRUE(ReadQuickImage_DecodeAsync(&pool, quick.data(), quick.size(), Collect, &b));
  EXPECT_TRUE(ReadPNG_DecodeAsync(&pool, junk.data(), junk.size(), Collect, &c, false));
  EXPECT_TRUE(ReadQuickImage_DecodeAsync(&pool, junk.data(), junk.size(), Collect, &d));
  EXPECT_FALSE(ReadPNG_DecodeAsync(&pool, nullptr, 4, Collect, &a, false));
  EXPECT_FALSE(ReadPNG_DecodeAsync(&pool, png.data(), 0, Collect, &a, false));
  EXPECT_FALSE(ReadQuickImage_DecodeAsync(&pool, quick.data(), quick.size(), nullptr, &a));
  EXPECT_EQ(a.calls, 0) << "nothing runs until the worker is pumped";
  {
    ConsoleCapture capture(&g_DebugConsole);
    while (JobWorker_RunNext(pool.workers[0])) {
    }
  }
  g_TextureGlobalScale = 1;
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.w, 1);
  EXPECT_EQ(a.h, 1);
  EXPECT_EQ(a.pixels, Pixels(4, 77));
  EXPECT_EQ(b.pixels, (Pixels{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(c.w, -1);
  EXPECT_EQ(c.h, -1);
  EXPECT_TRUE(c.pixels.empty());
  EXPECT_EQ(d.w, -1);
  JobWorkers_Shutdown(&pool);
}

}  // namespace

namespace {

using PngSaveTest = FileRootsTest;

TEST_F(PngSaveTest, WrittenIntoTheSaveAreaAndReadBack) {
  const Pixels src = {1, 2, 3, 4, 250, 251, 252, 0};
  ASSERT_TRUE(write_png_file("shots/a.png", src.data(), 2, 1));
  int64_t size = 0;
  auto* file = static_cast<uint8_t*>(LoadSave_ReadSaveFile("shots/a.png", &size));
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(file, file + size);
  VN_FREE(file);
  int32_t w = 0, h = 0;
  EXPECT_EQ(DecodePng(bytes, &w, &h), src);
  // a refused name writes nothing and keeps the old file
  EXPECT_FALSE(write_png_file("../outside.png", src.data(), 2, 1));
  EXPECT_FALSE(std::filesystem::exists(root + "/outside.png"));
  EXPECT_FALSE(write_png_file("shots/a.png", src.data(), 0, 1));
  EXPECT_TRUE(std::filesystem::exists(save + "shots/a.png"));
}

}  // namespace

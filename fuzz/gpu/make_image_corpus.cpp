// Writes the image decoders' seed corpora: whole images, the same cut short, and hostile ones.
// Build and run by hand from the repository root:
//   g++ -std=c++20 -I. fuzz/gpu/make_image_corpus.cpp -lz -lgif -ljpeg -lbz2 -o /tmp/mkc && /tmp/mkc
#include <bzlib.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/gpu/image_fixtures.h"

using Bytes = std::vector<uint8_t>;

void Put(const std::string& target, const std::string& name, const Bytes& b) {
  const std::string dir = "fuzz/corpus/" + target;
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

void WholeAndCut(const std::string& target, const std::string& name, const Bytes& b) {
  Put(target, name, b);
  Put(target, name + "_half", Bytes(b.begin(), b.begin() + b.size() / 2));
  Put(target, name + "_cut", Bytes(b.begin(), b.end() - 3));
}

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes Gif(int w, int h, int frameW, int frameH, bool transparent, int frames) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {10, 20, 250}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  for (int f = 0; f < frames; ++f) {
    if (transparent) {
      GifByteType ext[4] = {1, 0, 0, 2};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, frameW, frameH, false, nullptr);
    std::vector<GifPixelType> line(frameW);
    for (int y = 0; y < frameH; ++y) {
      for (int x = 0; x < frameW; ++x) line[x] = static_cast<GifPixelType>((x + y + f) & 3);
      EGifPutLine(gif, line.data(), frameW);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

Bytes Jpeg(int w, int h, int comps, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : comps == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(w * comps);
  while (c.next_scanline < c.image_height) {
    for (int i = 0; i < w * comps; ++i) row[i] = static_cast<uint8_t>(i * 13 + c.next_scanline * 7);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

Bytes Quick(int w, int h, const Bytes& stream) {
  Bytes b = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0};
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

Bytes Packed(const Bytes& inner, uint32_t declared) {
  Bytes out(inner.size() * 2 + 600);
  unsigned int size = static_cast<unsigned int>(out.size());
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                           const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                           static_cast<unsigned int>(inner.size()), 9, 0, 0);
  out.resize(size);
  Bytes b = {'2', 'z', 'o', 'q', inner[4], inner[5], inner[6], inner[7], uint8_t(declared), uint8_t(declared >> 8),
             uint8_t(declared >> 16), uint8_t(declared >> 24)};
  b.insert(b.end(), out.begin(), out.end());
  return b;
}

int main() {
  using image_fixtures::MakePng;
  struct PngCase { int type, depth; };
  for (PngCase c : {PngCase{0, 1}, {0, 4}, {0, 16}, {2, 8}, {2, 16}, {3, 2}, {3, 8}, {4, 8}, {6, 8}, {6, 16}}) {
    const int ch = c.type == 0 || c.type == 3 ? 1 : c.type == 2 ? 3 : c.type == 4 ? 2 : 4;
    std::vector<uint16_t> s(5 * 4 * ch);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>((i * 31) % (1 << c.depth));
    Bytes pal, trns;
    if (c.type == 3) {
      for (int k = 0; k < (1 << c.depth); ++k) pal.insert(pal.end(), {uint8_t(k), uint8_t(k * 2), uint8_t(k * 3)});
      trns = {0, 128};
    }
    for (bool inter : {false, true})
      WholeAndCut("png_decode", "t" + std::to_string(c.type) + "_d" + std::to_string(c.depth) + (inter ? "_i" : ""),
                  MakePng(5, 4, c.type, c.depth, inter, s, pal, trns));
  }
  Put("png_decode", "too_wide", MakePng(70000, 1, 0, 1, false, std::vector<uint16_t>(70000, 1)));
  Bytes badCrc = MakePng(2, 2, 2, 8, false, std::vector<uint16_t>(12, 5));
  badCrc[30] ^= 0xFF;
  Put("png_decode", "bad_crc", badCrc);
  Bytes badLen = MakePng(2, 2, 2, 8, false, std::vector<uint16_t>(12, 5));
  badLen[33] = 0x7F;  // IDAT length
  Put("png_decode", "bad_length", badLen);
  Put("png_decode", "signature_only", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  Put("png_decode", "not_png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});

  WholeAndCut("gif_decode", "opaque", Gif(6, 5, 6, 5, false, 1));
  WholeAndCut("gif_decode", "transparent", Gif(6, 5, 6, 5, true, 1));
  WholeAndCut("gif_decode", "two_frames", Gif(4, 4, 4, 4, true, 2));
  Put("gif_decode", "frame_larger_than_screen", Gif(2, 2, 8, 8, false, 1));
  Put("gif_decode", "frame_smaller_than_screen", Gif(8, 8, 2, 2, false, 1));
  Bytes huge = Gif(2, 2, 2, 2, false, 1);
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // a 65535 x 65535 screen
  Put("gif_decode", "huge_screen", huge);

  WholeAndCut("jpeg_decode", "grey", Jpeg(9, 7, 1, false));
  WholeAndCut("jpeg_decode", "rgb", Jpeg(9, 7, 3, false));
  WholeAndCut("jpeg_decode", "cmyk", Jpeg(9, 7, 4, false));
  WholeAndCut("jpeg_decode", "progressive", Jpeg(9, 7, 3, true));
  Bytes jbad = Jpeg(9, 7, 3, false);
  for (size_t i = 20; i < jbad.size(); i += 17) jbad[i] ^= 0x5A;
  Put("jpeg_decode", "scrambled", jbad);
  Put("jpeg_decode", "soi_only", Bytes{0xFF, 0xD8});

  const Bytes stream = {0xFF, 10, 20, 30, 40, 0x43, 0xBF, 0xC1, 0xF2, 0xE0, 0x8D, 0x3F, 0x00, 0x61, 0x00, 0xF1, 7, 0x05};
  WholeAndCut("quick_image", "plain", Quick(9, 7, stream));
  const Bytes inner = Quick(9, 7, stream);
  WholeAndCut("quick_image", "packed", Packed(inner, static_cast<uint32_t>(inner.size())));
  Put("quick_image", "packed_wrong_size", Packed(inner, static_cast<uint32_t>(inner.size() + 9)));
  Put("quick_image", "packed_huge_size", Packed(inner, 0xFFFFFF00u));
  Put("quick_image", "width_zero", Quick(0, 3, stream));
  Put("quick_image", "too_wide", Quick(65535, 65535, stream));
  Put("quick_image", "long_run_past_end", Quick(2, 2, {0x7F, 0xFF}));
  return 0;
}

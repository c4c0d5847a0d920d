#include "engine/gpu/image_decode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device_texture.h"
#include "engine/io/file_access.h"

int32_t g_TextureGlobalScale = 1;

namespace {

// Halves in place while the scale allows and both sides are at least 2.
void HalveByScale(uint8_t* pixels, int32_t* w, int32_t* h, int32_t scale) {
  while (scale >= 2 && *w >= 2 && *h >= 2) {
    auto* p = reinterpret_cast<uint32_t*>(pixels);
    Bitmap_BoxDownsample(*w / 2, *h / 2, p, *w, *h, p);
    *w /= 2;
    *h /= 2;
    scale /= 2;
  }
}

PngDecoder* s_Held = nullptr;

// Sides from a file are bounded by what a texture can hold before anything is allocated.
bool SideFits(int64_t w, int64_t h) {
  const int64_t max = GR_D3D_MaxTextureSize();
  return w > 0 && h > 0 && w <= max && h <= max;
}

// ---- PNG ----

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  if (length > d->size - d->position) png_error(png, "read past the end of the data");
  std::memcpy(out, d->data + d->position, length);
  d->position += length;
}

// Reads the header and sets the transformations that bring every colour type and depth to
// 8-bit RGBA. Returns false (without a longjmp) when the size is refused.
bool PngSetUp(png_structp png, png_infop info, PngDecoder* d) {
  png_set_read_fn(png, d, PngRead);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  png_uint_32 w = 0, h = 0;
  png_get_IHDR(png, info, &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!SideFits(w, h)) return false;
  bool paletteAlpha = false;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_bytep trans = nullptr;
    int count = 0;
    paletteAlpha = png_get_tRNS(png, info, &trans, &count, nullptr) != 0;
  }
  if (depth == 16) png_set_strip_16(png);
  // Only the grey expansion: a full expand would turn grey and RGB transparency chunks into alpha.
  if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d->width = static_cast<int32_t>(w);
  d->height = static_cast<int32_t>(h);
  return true;
}

bool PngRun(PngDecoder* d, bool full) {
  if (!d || !d->data || d->size < 8 || png_sig_cmp(d->data, 0, 8) != 0) {
    Console_Printf("Not a PNG\n");
    if (d) d->error = true;
    Console_Printf("ReadPNG :: a PNG error occured\n");
    return false;
  }
  d->position = 8;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
  png_bytep* volatile rows = nullptr;
  uint8_t* volatile allocated = nullptr;
  bool ok = false;
  if (png && info && endInfo) {
    if (setjmp(png_jmpbuf(png)) == 0) {
      if (PngSetUp(png, info, d)) {
        if (!full) {
          ok = true;
        } else {
          const size_t rowBytes = png_get_rowbytes(png, info);
          // Every consumer reads 4 bytes a pixel: any other row size is refused.
          if (rowBytes == static_cast<size_t>(d->width) * 4) {
            if (!d->pixels) {
              allocated = static_cast<uint8_t*>(VN_ALLOC(rowBytes * d->height));
              d->pixels = allocated;
            }
            rows = static_cast<png_bytep*>(VN_ALLOC(sizeof(png_bytep) * d->height));
            for (int32_t y = 0; y < d->height; ++y) rows[y] = d->pixels + rowBytes * y;
            png_read_image(png, rows);
            ok = true;
          }
        }
      }
    }
  }
  VN_FREE(rows);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
  if (!ok) {
    if (allocated) {
      VN_FREE(allocated);
      d->pixels = nullptr;
    }
    d->error = true;
    Console_Printf("ReadPNG :: a PNG error occured\n");
    return false;
  }
  if (allocated) d->ownsPixels = true;
  return true;
}

// ---- GIF ----

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (length < 0 || static_cast<size_t>(length) > r->size - r->position) return 0;
  std::memcpy(out, r->data + r->position, static_cast<size_t>(length));
  r->position += static_cast<size_t>(length);
  return length;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFatal(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  // Back out of the library first: the runtime error may throw, which must not cross C frames.
  longjmp(e->jump, 1);
}

void JpegWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  std::fprintf(stderr, "%s\n", message);
}

// ---- quick images ----

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int32_t Signed(uint32_t v, int bits) {
  const uint32_t m = 1u << (bits - 1);
  v &= (1u << bits) - 1;
  return static_cast<int32_t>(v ^ m) - static_cast<int32_t>(m);
}

uint8_t* DecodeQuickStream(const uint8_t* p, size_t size, int32_t w, int32_t h) {
  const size_t total = static_cast<size_t>(w) * h;
  auto* out = static_cast<uint8_t*>(VN_ALLOC_CLEAR(total * 4));
  uint8_t cur[4] = {0, 0, 0, 255};
  uint8_t index[64][4] = {};
  size_t at = 12, written = 0;
  auto next = [&]() -> int { return at < size ? p[at++] : -1; };
  auto store = [&]() { std::memcpy(index[(cur[0] ^ cur[1] ^ cur[2] ^ cur[3]) & 63], cur, 4); };
  auto emit = [&](size_t n) {
    for (; n > 0 && written < total; --n, ++written) std::memcpy(out + written * 4, cur, 4);
  };
  while (written < total) {
    const int b1 = next();
    if (b1 < 0) break;
    if (b1 < 0x40) {
      std::memcpy(cur, index[b1], 4);
      emit(1);
    } else if (b1 < 0x60) {
      emit(1 + (b1 & 0x1F));
    } else if (b1 < 0x80) {
      const int b2 = next();
      if (b2 < 0) break;
      emit(1 + (((b1 & 0x1F) << 8) | b2) + 32);
    } else if (b1 < 0xC0) {
      cur[0] = static_cast<uint8_t>(cur[0] + Signed(b1 >> 4, 2));
      cur[1] = static_cast<uint8_t>(cur[1] + Signed(b1 >> 2, 2));
      cur[2] = static_cast<uint8_t>(cur[2] + Signed(b1, 2));
      store();
      emit(1);
    } else if (b1 < 0xE0) {
      const int b2 = next();
      if (b2 < 0) break;
      cur[0] = static_cast<uint8_t>(cur[0] + Signed(b1, 5));
      cur[1] = static_cast<uint8_t>(cur[1] + Signed(b2 >> 4, 4));
      cur[2] = static_cast<uint8_t>(cur[2] + Signed(b2, 4));
      store();
      emit(1);
    } else if (b1 < 0xF0) {
      const int b2 = next();
      const int b3 = b2 < 0 ? -1 : next();
      if (b3 < 0) break;
      cur[0] = static_cast<uint8_t>(cur[0] + Signed(((b1 & 0x0F) << 1) | (b2 >> 7), 5));
      cur[1] = static_cast<uint8_t>(cur[1] + Signed(b2 >> 2, 5));
      cur[2] = static_cast<uint8_t>(cur[2] + Signed(((b2 & 3) << 3) | (b3 >> 5), 5));
      cur[3] = static_cast<uint8_t>(cur[3] + Signed(b3, 5));
      store();
      emit(1);
    } else {
      bool cut = false;
      for (int c = 0; c < 4 && !cut; ++c) {
        if (!(b1 & (8 >> c))) continue;
        const int v = next();
        if (v < 0) cut = true;
        else cur[c] = static_cast<uint8_t>(v);
      }
      if (cut) break;
      store();
      emit(1);
    }
  }
  return out;
}

struct AsyncJob {
  const uint8_t* data;
  size_t size;
  ImageDecodedFn completion;
  void* user;
  bool scalable;
};

void PngJob(void* argument) {
  auto* job = static_cast<AsyncJob*>(argument);
  uint8_t* pixels = nullptr;
  int32_t w = -1, h = -1;
  PngDecoder header;
  header.data = job->data;
  header.size = job->size;
  if (ReadPNG_Header(&header)) {
    PngDecoder full;
    full.data = job->data;
    full.size = job->size;
    full.pixels = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(header.width) * header.height * 4));
    if (ReadPNG(&full) && full.width == header.width && full.height == header.height) {
      pixels = full.pixels;
      w = full.width;
      h = full.height;
      if (job->scalable) HalveByScale(pixels, &w, &h, g_TextureGlobalScale);
    } else {
      VN_FREE(full.pixels);
    }
  }
  job->completion(pixels, w, h, job->user);
  delete job;
}

void QuickJob(void* argument) {
  auto* job = static_cast<AsyncJob*>(argument);
  int32_t w = -1, h = -1;
  uint8_t* pixels = ReadQuickImage(job->data, job->size, &w, &h);
  if (!pixels) w = h = -1;
  job->completion(pixels, w, h, job->user);
  delete job;
}

bool Submit(JobWorkerPool* pool, JobFn fn, const uint8_t* data, size_t size, ImageDecodedFn completion, void* user,
            bool scalable) {
  if (!pool || !data || size == 0 || !completion) return false;
  auto* job = new AsyncJob{data, size, completion, user, scalable};
  if (JobWorkers_Submit(pool, fn, 0, job) < 0) {
    delete job;
    return false;
  }
  return true;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (out->position + length > out->size) {
    size_t grown = out->size * 2 + length + 256;
    auto* next = static_cast<uint8_t*>(VN_ALLOC(grown));
    if (out->position) std::memcpy(next, out->data, out->position);
    VN_FREE(const_cast<uint8_t*>(out->data));
    out->data = next;
    out->size = grown;
  }
  std::memcpy(const_cast<uint8_t*>(out->data) + out->position, data, length);
  out->position += length;
}

void PngFlush(png_structp) {}

}  // namespace

bool ReadPNG(PngDecoder* decoder) { return PngRun(decoder, true); }
bool ReadPNG_Header(PngDecoder* decoder) { return PngRun(decoder, false); }

bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  PngDecoder d;
  d.data = data;
  d.size = size;
  const bool ok = ReadPNG_Header(&d);
  if (width) *width = ok ? d.width : -1;
  if (height) *height = ok ? d.height : -1;
  return ok;
}

void ReadQuickImage_GetSize(const uint8_t* blob, size_t size, int32_t* width, int32_t* height) {
  const bool has = blob && size >= 8;
  if (width) *width = has ? U16(blob + 4) : 0;
  if (height) *height = has ? U16(blob + 6) : 0;
}

uint8_t* ReadQuickImage(const uint8_t* blob, size_t size, int32_t* width, int32_t* height) {
  if (!blob || size < 12) return nullptr;
  const int32_t w = U16(blob + 4), h = U16(blob + 6);
  if (!SideFits(w, h)) return nullptr;
  if (std::memcmp(blob, "fioq", 4) == 0) {
    if (width) *width = w;
    if (height) *height = h;
    return DecodeQuickStream(blob, size, w, h);
  }
  if (std::memcmp(blob, "2zoq", 4) != 0) return nullptr;
  // The longest stream a w x h image can need is a 5-byte literal a pixel.
  const uint32_t unpacked = U32(blob + 8);
  if (unpacked < 12 || unpacked > 12 + static_cast<uint64_t>(w) * h * 5) return nullptr;
  auto* inner = static_cast<uint8_t*>(VN_ALLOC(unpacked));
  unsigned int got = unpacked;
  const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(inner), &got,
                                            const_cast<char*>(reinterpret_cast<const char*>(blob + 12)),
                                            static_cast<unsigned int>(size - 12 > UINT32_MAX ? UINT32_MAX : size - 12),
                                            0, 0);
  uint8_t* pixels = nullptr;
  if (rc == BZ_OK && got == unpacked && std::memcmp(inner, "fioq", 4) == 0 && U16(inner + 4) == w &&
      U16(inner + 6) == h) {
    pixels = DecodeQuickStream(inner, unpacked, w, h);
    if (width) *width = w;
    if (height) *height = h;
  }
  VN_FREE(inner);
  return pixels;
}

uint8_t* ReadGIF(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (!data) return nullptr;
  MemoryReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &err);
  if (!gif) return nullptr;
  // The screen size is checked before the slurp allocates the frames.
  if (!SideFits(gif->SWidth, gif->SHeight) || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &err);
    Console_Printf("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  const SavedImage& first = gif->SavedImages[0];
  int transparent = -1;
  for (int i = 0; i < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = first.ExtensionBlocks[i];
    if (e.Function == GRAPHICS_EXT_FUNC_CODE && e.ByteCount == 4 && (e.Bytes[0] & 1)) transparent = e.Bytes[3];
    else if (e.Function == GRAPHICS_EXT_FUNC_CODE) transparent = -1;
  }
  const int32_t w = gif->SWidth, h = gif->SHeight;
  const size_t total = static_cast<size_t>(w) * h;
  auto* out = static_cast<uint8_t*>(VN_ALLOC_CLEAR(total * 4));
  const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
  if (map && first.RasterBits) {
    size_t count = static_cast<size_t>(first.ImageDesc.Width) * first.ImageDesc.Height;
    if (count > total) count = total;
    for (size_t i = 0; i < count; ++i) {
      const int k = first.RasterBits[i];
      uint8_t* p = out + i * 4;
      if (k < map->ColorCount) {
        p[0] = map->Colors[k].Red;
        p[1] = map->Colors[k].Green;
        p[2] = map->Colors[k].Blue;
      }
      p[3] = k == transparent ? 0 : 255;
    }
  }
  DGifCloseFile(gif, &err);
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

namespace {

// One JPEG stream into RGBA; with tablesOnlyFirst, table-only streams (an abbreviated stream's
// tables, ended by their own EOI marker) are read before the image in the same data. A library
// failure raises the runtime error when raise is set, else gives null quietly.
uint8_t* DecodeJpeg(const uint8_t* data, size_t size, int32_t* width, int32_t* height, bool tablesOnlyFirst,
                    bool raise) {
  if (!data || size == 0) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFatal;
  error.manager.emit_message = JpegWarning;
  uint8_t* volatile pixels = nullptr;
  uint8_t* volatile row = nullptr;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    VN_FREE(row);
    VN_FREE(pixels);
    if (raise) Error_Raise("%s", error.message);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  int rc;
  do {
    rc = jpeg_read_header(&cinfo, tablesOnlyFirst ? FALSE : TRUE);
  } while (rc == JPEG_HEADER_TABLES_ONLY);
  if (rc != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_calc_output_dimensions(&cinfo);
  if (!SideFits(cinfo.output_width, cinfo.output_height)) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_start_decompress(&cinfo);
  const int32_t w = static_cast<int32_t>(cinfo.output_width), h = static_cast<int32_t>(cinfo.output_height);
  const int comps = cinfo.output_components;
  pixels = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
  row = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(w) * comps));
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    uint8_t* out = pixels + static_cast<size_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = row + x * comps;
      uint8_t* p = out + x * 4;
      if (comps == 1) {
        p[0] = p[1] = p[2] = s[0];
        p[3] = 255;
      } else if (comps == 3) {
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
        p[3] = 255;
      } else if (comps == 4) {
        std::memcpy(p, s, 4);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  VN_FREE(row);
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  return DecodeJpeg(data, size, width, height, false, true);
}

uint8_t* ReadJPEG_Quiet(const uint8_t* tables, size_t tablesSize, const uint8_t* data, size_t size, int32_t* width,
                        int32_t* height) {
  if (!data || size == 0) return nullptr;
  if (!tables || tablesSize == 0) return DecodeJpeg(data, size, width, height, false, false);
  std::vector<uint8_t> joined(tables, tables + tablesSize);
  joined.insert(joined.end(), data, data + size);
  return DecodeJpeg(joined.data(), joined.size(), width, height, true, false);
}

bool WritePNG_ToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out, size_t* outSize) {
  if (!pixels || width <= 0 || height <= 0 || !out || !outSize) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    Console_Printf("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    Console_Printf("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  MemoryReader sink{nullptr, 0, 0};
  png_bytep* volatile rows = nullptr;
  volatile int stage = 0;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    stage = 1;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = 2;
    rows = static_cast<png_bytep*>(VN_ALLOC(sizeof(png_bytep) * height));
    for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * width * 4;
    png_write_image(png, rows);
    stage = 3;
    png_write_end(png, nullptr);
    ok = true;
  } else {
    static const char* const kStageMessages[] = {
        "[write_png_file] Error during init_io\n", "[write_png_file] Error during writing header\n",
        "[write_png_file] Error during writing bytes", "[write_png_file] Error during end of write"};
    Console_Printf("%s", kStageMessages[stage]);
  }
  VN_FREE(rows);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    VN_FREE(const_cast<uint8_t*>(sink.data));
    return false;
  }
  *out = const_cast<uint8_t*>(sink.data);
  *outSize = sink.position;
  return true;
}

bool ReadPNG_DecodeAsync(JobWorkerPool* pool, const uint8_t* data, size_t size, ImageDecodedFn completion,
                         void* user, bool scalable) {
  return Submit(pool, PngJob, data, size, completion, user, scalable);
}

bool ReadQuickImage_DecodeAsync(JobWorkerPool* pool, const uint8_t* data, size_t size, ImageDecodedFn completion,
                                void* user) {
  return Submit(pool, QuickJob, data, size, completion, user, false);
}

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!name) return false;
  uint8_t* file = nullptr;
  size_t size = 0;
  if (!WritePNG_ToMemory(pixels, width, height, &file, &size)) return false;
  // The save area's whole-file write: a failed save leaves any old file as it was.
  const bool ok = LoadSave_WriteSaveFile(name, file, size);
  VN_FREE(file);
  return ok;
}

uint8_t* ReadPNG_Downscaled(const uint8_t* data, size_t size, int32_t* width, int32_t* height, bool scalable) {
  if (!s_Held) {
    s_Held = new PngDecoder();
    s_Held->data = data;
    s_Held->size = size;
    if (!ReadPNG(s_Held)) {
      ReadPNG_FreeDecoder();
      if (width) *width = -1;
      if (height) *height = -1;
      return nullptr;
    }
  }
  HalveByScale(s_Held->pixels, &s_Held->width, &s_Held->height, scalable ? g_TextureGlobalScale : 1);
  if (width) *width = s_Held->width;
  if (height) *height = s_Held->height;
  return s_Held->pixels;
}

void ReadPNG_FreeDecoder() {
  if (!s_Held) return;
  if (s_Held->ownsPixels) VN_FREE(s_Held->pixels);
  delete s_Held;
  s_Held = nullptr;
}

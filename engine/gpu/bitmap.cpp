#include "engine/gpu/bitmap.h"

#include <cstdint>
#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t GetU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

int32_t FormatForBits(int32_t bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

void WriteHeader(uint8_t* block, int32_t width, int32_t height) {
  std::memset(block, 0, BITMAP_HEADER_SIZE);
  PutU32(block + 8, BITMAP_HEADER_SIZE);
  PutU32(block + 12, 40);
  PutU32(block + 16, static_cast<uint32_t>(width));
  PutU32(block + 20, static_cast<uint32_t>(height));
  PutU16(block + 24, 1);
  PutU16(block + 26, 32);
}

}  // namespace

int32_t TBitmap_StrideFor(int32_t code, int32_t w) {
  switch (code) {
    case 1: return w / 8;
    case 2: return w / 2;
    case 3: return w;
    case 4:
    case 5: return 2 * w;
    case 6: return 3 * w;  // three bytes a pixel: the width alone under-sizes every 24-bit row
    default: return 4 * w;
  }
}

TBitmap* TBitmap_New() { return new TBitmap(); }

TBitmap::~TBitmap() { VN_FREE(block); }

int32_t TBitmap::RecomputeStride() {
  stride = TBitmap_StrideFor(format, width);
  return stride;
}

void TBitmap::SetWidth(int32_t w) {
  width = w;
  ++changes;
  RecomputeStride();
}

void TBitmap::SetHeight(int32_t h) {
  height = h;
  ++changes;
  RecomputeStride();
}

void TBitmap::SetFormat(int32_t code) {
  format = code;
  ++changes;
  RecomputeStride();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* strideOut) {
  if (!block) {
    const int64_t size = static_cast<int64_t>(stride) * (height > 0 ? height : 0) + BITMAP_HEADER_SIZE;
    if (stride < 0 || size > INT32_MAX) return nullptr;
    block = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(size)));
    blockSize = static_cast<int32_t>(size);
    PutU32(block + 8, BITMAP_HEADER_SIZE);
    pixels = block + BITMAP_HEADER_SIZE;
  }
  if (strideOut) *strideOut = stride;
  if (rowPointer) *rowPointer = pixels + static_cast<int64_t>(row) * stride;
  return pixels;
}

void TBitmap::FreeImage() {
  VN_FREE(block);
  block = nullptr;
  pixels = nullptr;
  blockSize = 0;
  ++changes;
}

void TBitmap::Assign(IBitmap* other) {
  FreeImage();
  if (!other) return;
  width = other->GetWidth();
  height = other->GetHeight();
  auto* t = dynamic_cast<TBitmap*>(other);
  if (t && t->block && t->blockSize >= BITMAP_HEADER_SIZE) {
    block = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(t->blockSize)));
    std::memcpy(block, t->block, static_cast<size_t>(t->blockSize));
    blockSize = t->blockSize;
    // The pixels sit at the header's offset, as SetData and the loader put them.
    uint32_t offset = GetU32(block + 8);
    if (offset > static_cast<uint32_t>(blockSize)) offset = static_cast<uint32_t>(blockSize);
    pixels = block + offset;
    width = static_cast<int32_t>(GetU32(block + 16));
    height = static_cast<int32_t>(GetU32(block + 20));
    format = FormatForBits(GetU16(block + 26));
  }
  RecomputeStride();
}

void TBitmap::SetData(uint8_t* newBlock, int32_t size) {
  VN_FREE(block);
  block = newBlock;
  blockSize = size;
  pixels = block + GetU32(block + 8);
  width = static_cast<int32_t>(GetU32(block + 16));
  height = static_cast<int32_t>(GetU32(block + 20));
  format = 7;
  stride = width * 4;
  ++changes;
}

BitmapLoader::~BitmapLoader() { VN_FREE(block); }

TBitmap* BitmapLoader::GetBitmap(int32_t index) {
  if (index < 0 || index >= count || !block) return nullptr;
  auto* copy = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(blockSize)));
  std::memcpy(copy, block, static_cast<size_t>(blockSize));
  TBitmap* bitmap = TBitmap_New();
  bitmap->SetData(copy, blockSize);
  return bitmap;
}

BitmapLoader* BitmapLoader_FromPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(width) * height * 4;
  if (bytes + BITMAP_HEADER_SIZE > INT32_MAX) return nullptr;
  auto* loader = new BitmapLoader();
  loader->blockSize = static_cast<int32_t>(bytes + BITMAP_HEADER_SIZE);
  loader->block = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(loader->blockSize)));
  WriteHeader(loader->block, width, height);
  std::memcpy(loader->block + BITMAP_HEADER_SIZE, pixels, static_cast<size_t>(bytes));
  loader->count = 1;
  return loader;
}

// ---- CBitmap32 ----

CBitmap32::~CBitmap32() { VN_FREE(pixels); }

void CBitmap32::Allocate(int32_t w, int32_t h) {
  VN_FREE(pixels);
  pixels = nullptr;
  width = w;
  height = h;
  byteSize = w * h * 4;
  valid = 1;
  if (byteSize > 0) pixels = static_cast<uint32_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(byteSize)));
}

CBitmap32* CBitmap32::FromColour(int32_t w, int32_t h, uint32_t colour) {
  auto* b = new CBitmap32();
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  b->Allocate(w, h);
  const uint32_t px = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = px;
  return b;
}

void CBitmap32::RemoveBackground(bool smooth) {
  if (!valid || width <= 0 || height <= 0) return;
  const int32_t w = width, h = height;
  uint32_t* p = pixels;
  const uint32_t key = p[(h - 1) * w] & 0xFFFFFF;
  for (int32_t i = 0; i < w * h; ++i)
    if ((p[i] & 0xFFFFFF) == key) p[i] &= 0xFFFFFF;
  auto opaque = [&](int32_t x, int32_t y) { return (p[y * w + x] >> 24) != 0; };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& c = p[y * w + x];
      if (c >> 24) continue;
      const int32_t nx[4] = {x - 1, x + 1, x, x};
      const int32_t ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h || !opaque(nx[k], ny[k])) continue;
        c = p[ny[k] * w + nx[k]] & 0xFFFFFF;
        break;
      }
    }
  }
  if (!smooth) return;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (p[y * w + x] >> 24) continue;
      for (int32_t yy = y - 1; yy <= y + 1; ++yy) {
        for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
          if (xx < 0 || xx >= w || yy < 0 || yy >= h) continue;
          uint32_t& q = p[yy * w + xx];
          const uint32_t a = q >> 24;
          if (a >= 32) q = (q & 0xFFFFFF) | ((a - 32) << 24);
        }
      }
    }
  }
}

CBitmap32* CBitmap32::FromBitmap(IBitmap* source, bool removeBackground, bool smooth) {
  auto* b = new CBitmap32();
  if (!source) return b;
  const int32_t format = source->GetFormat();
  if (format != 6 && format != 7) return b;
  const int32_t w = source->GetWidth(), h = source->GetHeight();
  if (w < 0 || h < 0 || static_cast<int64_t>(w) * h * 4 > INT32_MAX) return b;
  const int32_t bpp = format == 6 ? 3 : 4;
  b->Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!source->Lock(y, &row, &stride) || !row) break;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = row + x * bpp;
      b->pixels[y * w + x] = 0xFF000000u | s[0] | (s[1] << 8) | (static_cast<uint32_t>(s[2]) << 16);
    }
  }
  source->Unlock();
  if (removeBackground) b->RemoveBackground(smooth);
  return b;
}

CBitmap32* CBitmap32::FromBitmapConverted(TBitmap* source, bool removeBackground, bool smooth) {
  if (!source) return new CBitmap32();
  auto* b = new CBitmap32();
  CBitmap32* temp;
  if (source->GetFormat() == 6 || source->GetFormat() == 7) {
    temp = FromBitmap(source, removeBackground, smooth);
  } else {
    TBitmap* copy = TBitmap_New();
    copy->Assign(source);
    temp = FromBitmap(copy, removeBackground, smooth);
    delete copy;
  }
  b->TakeOver(temp);
  delete temp;
  return b;
}

CBitmap32* CBitmap32::FromBitmap32(TBitmap* source, bool removeBackground, bool smooth) {
  auto* b = new CBitmap32();
  if (!source || source->GetFormat() != 7) return b;
  const int32_t w = source->GetWidth(), h = source->GetHeight();
  if (w < 0 || h < 0 || static_cast<int64_t>(w) * h * 4 > INT32_MAX) return b;
  b->Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!source->Lock(y, &row, &stride) || !row) break;
    std::memcpy(b->pixels + static_cast<int64_t>(y) * w, row, static_cast<size_t>(w) * 4);
  }
  source->Unlock();
  if (removeBackground) b->RemoveBackground(smooth);
  return b;
}

CBitmap32* CBitmap32::FromTBitmap(TBitmap* source, bool removeBackground, bool smooth, bool exactAlpha) {
  CBitmap32* temp = exactAlpha ? FromBitmap32(source, removeBackground, smooth)
                               : FromBitmapConverted(source, removeBackground, smooth);
  auto* b = new CBitmap32();
  b->TakeOver(temp);
  delete temp;
  return b;
}

void CBitmap32::TakeOver(const CBitmap32* other) {
  VN_FREE(pixels);
  pixels = nullptr;
  valid = other->valid;
  width = other->width;
  height = other->height;
  byteSize = other->byteSize;
  if (other->pixels && byteSize > 0) {
    pixels = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(byteSize)));
    std::memcpy(pixels, other->pixels, static_cast<size_t>(byteSize));
  }
}

CBitmap32* CBitmap32::CopyOf(const CBitmap32* source) {
  auto* b = new CBitmap32();
  if (!source) return b;
  b->valid = source->valid;
  b->width = source->width;
  b->height = source->height;
  b->byteSize = source->byteSize;
  if (source->valid && source->pixels && b->byteSize > 0) {
    b->pixels = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(b->byteSize)));
    std::memcpy(b->pixels, source->pixels, static_cast<size_t>(b->byteSize));
  }
  return b;
}

CBitmap32* CBitmap32::FromRegion(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* b = new CBitmap32();
  // A negative origin or size would read before the buffer: refused like an overhanging edge.
  if (!source || !source->valid || x < 0 || y < 0 || w < 0 || h < 0 ||
      static_cast<int64_t>(x) + w > source->width || static_cast<int64_t>(y) + h > source->height)
    return b;
  b->Allocate(w, h);
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(b->pixels + static_cast<int64_t>(row) * w,
                source->pixels + static_cast<int64_t>(y + row) * source->width + x, static_cast<size_t>(w) * 4);
  return b;
}

uint32_t* CBitmap32::GetData(int32_t* size) const {
  if (size) *size = byteSize;
  return pixels;
}

OpaqueBounds* CBitmap32::GetOpaqueBounds() const {
  auto* r = new OpaqueBounds{0, 0, 0, 0};
  if (!valid || width <= 0 || height <= 0) return r;
  int32_t l = width - 1, t = height - 1, rt = 0, bt = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if ((pixels[y * width + x] >> 24) == 0) continue;
      if (x < l) l = x;
      if (x > rt) rt = x;
      if (y < t) t = y;
      if (y > bt) bt = y;
    }
  *r = {static_cast<float>(l), static_cast<float>(t), static_cast<float>(rt), static_cast<float>(bt)};
  return r;
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!valid) return nullptr;
  TBitmap* t = TBitmap_New();
  t->SetFormat(7);
  t->SetWidth(width);
  t->SetHeight(height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!t->Lock(y, &row, &stride)) break;
    std::memcpy(row, pixels + static_cast<int64_t>(y) * width, static_cast<size_t>(width) * 4);
  }
  t->Unlock();
  return t;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
  if (!valid || !other || !other->pixels || !pixels) return;
  const int32_t w = width < other->width ? width : other->width;
  const int32_t h = height < other->height ? height : other->height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = pixels[y * width + x];
      const uint32_t o = other->pixels[y * other->width + x];
      const uint32_t level = ((o & 0xFF) + ((o >> 8) & 0xFF) + ((o >> 16) & 0xFF)) / 3;
      const uint32_t a = p >> 24;
      p = (p & 0xFFFFFF) | ((a < level ? a : level) << 24);
    }
}

void CBitmap32::Resize(int32_t nw, int32_t nh) {
  if (!valid || (nw == width && nh == height) || nw <= 0 || nh <= 0) return;
  if (static_cast<int64_t>(nw) * nh * 4 > INT32_MAX) return;
  auto* next = static_cast<uint32_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(nw) * nh * 4));
  for (int32_t y = 0; y < nh; ++y)
    for (int32_t x = 0; x < nw; ++x) {
      const int64_t sx = static_cast<int64_t>(x) * width / nw, sy = static_cast<int64_t>(y) * height / nh;
      if (sx < width && sy < height && pixels) next[y * nw + x] = pixels[sy * width + sx];
    }
  VN_FREE(pixels);
  pixels = next;
  width = nw;
  height = nh;
  byteSize = nw * nh * 4;
}

void Bitmap_BoxDownsample(int32_t dstWidth, int32_t dstHeight, uint32_t* dst, int32_t srcWidth, int32_t srcHeight,
                          const uint32_t* src) {
  if (dstHeight <= 0 || dstWidth <= 0) return;
  const int32_t stepX = (srcWidth << 16) / dstWidth;
  const int32_t stepY = (srcHeight << 16) / dstHeight;
  for (int32_t j = 0; j < dstHeight; ++j) {
    const int32_t sy = static_cast<int32_t>((static_cast<int64_t>(j) * stepY) >> 16);
    const uint32_t* row0 = src + static_cast<int64_t>(sy) * srcWidth;
    const uint32_t* row1 = row0 + srcWidth;
    for (int32_t i = 0; i < dstWidth; ++i) {
      const int32_t sx = static_cast<int32_t>((static_cast<int64_t>(i) * stepX) >> 16);
      const uint32_t a = row0[sx], b = row0[sx + 1], c = row1[sx], d = row1[sx + 1];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        out |= (sum >> 2) << shift;
      }
      dst[static_cast<int64_t>(j) * dstWidth + i] = out;
    }
  }
}

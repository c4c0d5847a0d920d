// CPU-side bitmaps: TBitmap (a BMP-like block of several pixel formats), the loader that wraps
// decoded pixels, and CBitmap32, the engine's working 32-bit image.
#pragma once
#include <cstdint>

constexpr int32_t BITMAP_HEADER_SIZE = 52;  // block offset of the pixels in blocks the engine makes

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void SetWidth(int32_t w) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t h) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetFormat(int32_t code) = 0;
  virtual int32_t GetFormat() = 0;
  virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
  virtual void Unlock() = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual IBitmap* GetSource() = 0;
  virtual void SetData(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  ~TBitmap() override;
  void SetWidth(int32_t w) override;
  int32_t GetWidth() override { return width; }
  void SetHeight(int32_t h) override;
  int32_t GetHeight() override { return height; }
  void SetFormat(int32_t code) override;
  int32_t GetFormat() override { return format; }
  uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
  void Unlock() override {}
  void Assign(IBitmap* other) override;
  void FreeImage() override;
  IBitmap* GetSource() override { return nullptr; }
  void SetData(uint8_t* block, int32_t size) override;
  int32_t RecomputeStride();
  uint8_t* Block() const { return block; }
  int32_t BlockSize() const { return blockSize; }
  int32_t Stride() const { return stride; }
  int32_t Changes() const { return changes; }

 private:
  uint8_t* block = nullptr;
  uint8_t* pixels = nullptr;
  int32_t blockSize = 0;
  int32_t format = 7;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  int32_t changes = -1;
};

TBitmap* TBitmap_New();
// Row stride in bytes of a pixel format code for width w.
int32_t TBitmap_StrideFor(int32_t code, int32_t w);

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsAnimated() = 0;
  virtual int32_t GetCount() = 0;
  virtual TBitmap* GetBitmap(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  ~BitmapLoader() override;
  bool IsAnimated() override { return false; }
  int32_t GetCount() override { return count; }
  TBitmap* GetBitmap(int32_t index) override;
  uint8_t* block = nullptr;
  int32_t blockSize = 0;
  int32_t count = 0;
};

// Null when the size is not positive or the block would not fit in 32 bits.
BitmapLoader* BitmapLoader_FromPixels(const uint8_t* pixels, int32_t width, int32_t height);

struct OpaqueBounds {
  float left, top, right, bottom;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  virtual ~CBitmap32();
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;

  static CBitmap32* FromColour(int32_t width, int32_t height, uint32_t colour);
  static CBitmap32* FromBitmap(IBitmap* source, bool removeBackground, bool smooth);
  static CBitmap32* FromBitmapConverted(TBitmap* source, bool removeBackground, bool smooth);
  static CBitmap32* FromBitmap32(TBitmap* source, bool removeBackground, bool smooth);
  static CBitmap32* FromTBitmap(TBitmap* source, bool removeBackground, bool smooth, bool exactAlpha);
  static CBitmap32* CopyOf(const CBitmap32* source);
  static CBitmap32* FromRegion(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h);

  void TakeOver(const CBitmap32* other);
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  bool IsValid() const { return valid != 0; }
  uint32_t* GetData(int32_t* byteSize) const;
  OpaqueBounds* GetOpaqueBounds() const;  // caller deletes
  TBitmap* ToTBitmap() const;
  void SetAlphaFromBitmap(const CBitmap32* other);
  void Resize(int32_t newWidth, int32_t newHeight);

 private:
  void Allocate(int32_t w, int32_t h);
  void RemoveBackground(bool smooth);
  int32_t valid = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t byteSize = 0;
  uint32_t* pixels = nullptr;
};

// Box-filtered reduction of 32-bit pixels: each destination pixel averages the 2 x 2 source block
// at its 16.16 fixed-point source place. Each destination side must be at most half the
// source's; dst may be src (every pixel is written at or before where its source is read).
void Bitmap_BoxDownsample(int32_t dstWidth, int32_t dstHeight, uint32_t* dst, int32_t srcWidth, int32_t srcHeight,
                          const uint32_t* src);

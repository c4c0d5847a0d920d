#include "engine/gpu/bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint32_t> PixelsOf(const CBitmap32& b) {
  int32_t size = 0;
  const uint32_t* p = b.GetData(&size);
  return p ? std::vector<uint32_t>(p, p + size / 4) : std::vector<uint32_t>{};
}

// A format-7 TBitmap holding the given 32-bit pixels, through the loader as decoders hand them.
std::unique_ptr<TBitmap> Bitmap32(int w, int h, const std::vector<uint32_t>& px) {
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_FromPixels(reinterpret_cast<const uint8_t*>(px.data()), w, h));
  return std::unique_ptr<TBitmap>(loader->GetBitmap(0));
}

TEST(Bitmap, StrideByFormatAndLockAllocates) {
  struct Case { int format, stride; };
  const Case cases[] = {{1, 2}, {2, 8}, {3, 17}, {4, 34}, {5, 34}, {6, 51}, {7, 68}, {9, 68}};
  for (const Case& c : cases) {
    std::unique_ptr<TBitmap> t(TBitmap_New());
    EXPECT_EQ(t->Changes(), -1);
    t->SetFormat(c.format);
    t->SetWidth(17);
    t->SetHeight(3);
    EXPECT_EQ(t->Changes(), 2);
    EXPECT_EQ(t->Stride(), c.stride) << c.format;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* base = t->Lock(2, &row, &stride);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(row, base + 2 * c.stride);
    EXPECT_EQ(t->BlockSize(), c.stride * 3 + 52);
    std::memset(row, 0xAB, static_cast<size_t>(stride));  // the last row lies wholly in the block
  }
}

TEST(Bitmap, LoaderHandsOutCopies) {
  const std::vector<uint32_t> px = {1, 2, 3, 4, 5, 6};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_FromPixels(reinterpret_cast<const uint8_t*>(px.data()), 3, 2));
  EXPECT_FALSE(loader->IsAnimated());
  EXPECT_EQ(loader->GetCount(), 1);
  EXPECT_EQ(loader->GetBitmap(1), nullptr);
  std::unique_ptr<TBitmap> a(loader->GetBitmap(0)), b(loader->GetBitmap(0));
  EXPECT_NE(a->Block(), b->Block());
  EXPECT_EQ(a->GetWidth(), 3);
  EXPECT_EQ(a->GetHeight(), 2);
  EXPECT_EQ(a->GetFormat(), 7);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  a->Lock(1, &row, &stride);
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(row)[2], 6u);
  std::unique_ptr<TBitmap> c(TBitmap_New());
  c->Assign(a.get());
  c->Lock(1, &row, &stride);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(row)[0], 4u) << "an assigned copy finds its pixels at the block's offset";
}

TEST(Bitmap, FromColourSwapsRedAndBlueAndIgnoresAlpha) {
  std::unique_ptr<CBitmap32> b(CBitmap32::FromColour(0, -5, 0x00332211));
  EXPECT_EQ(b->GetWidth(), 1);
  EXPECT_EQ(b->GetHeight(), 1);
  EXPECT_EQ(PixelsOf(*b), std::vector<uint32_t>{0xFF112233u});
  std::unique_ptr<CBitmap32> x(CBitmap32::FromColour(2, 1, 0xFF000000u)), y(CBitmap32::FromColour(2, 1, 0));
  EXPECT_EQ(PixelsOf(*x), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));
  EXPECT_EQ(PixelsOf(*x), PixelsOf(*y));
}

TEST(Bitmap, FromBitmapReads24And32BitRowsAndRefusesOthers) {
  // 24-bit source of 3 x 2: rows of 9 bytes
  std::unique_ptr<TBitmap> t(TBitmap_New());
  t->SetFormat(6);
  t->SetWidth(3);
  t->SetHeight(2);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  for (int y = 0; y < 2; ++y) {
    t->Lock(y, &row, &stride);
    for (int i = 0; i < 9; ++i) row[i] = static_cast<uint8_t>(y * 9 + i + 1);
  }
  std::unique_ptr<CBitmap32> b(CBitmap32::FromBitmap(t.get(), false, false));
  ASSERT_TRUE(b->IsValid());
  EXPECT_EQ(PixelsOf(*b), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u, 0xFF090807u, 0xFF0C0B0Au, 0xFF0F0E0Du,
                                                 0xFF121110u}));
  std::unique_ptr<TBitmap> grey(TBitmap_New());
  grey->SetFormat(3);
  grey->SetWidth(2);
  grey->SetHeight(2);
  std::unique_ptr<CBitmap32> none(CBitmap32::FromBitmap(grey.get(), false, false));
  EXPECT_FALSE(none->IsValid());
  EXPECT_TRUE(PixelsOf(*none).empty());
  std::unique_ptr<CBitmap32> nul(CBitmap32::FromBitmapConverted(nullptr, false, false));
  EXPECT_FALSE(nul->IsValid());

  auto src = Bitmap32(2, 1, {0x80102030u, 0x00405060u});
  std::unique_ptr<CBitmap32> exact(CBitmap32::FromTBitmap(src.get(), false, false, true));
  EXPECT_EQ(PixelsOf(*exact), (std::vector<uint32_t>{0x80102030u, 0x00405060u}));
  std::unique_ptr<CBitmap32> opaque(CBitmap32::FromTBitmap(src.get(), false, false, false));
  EXPECT_EQ(PixelsOf(*opaque), (std::vector<uint32_t>{0xFF102030u, 0xFF405060u}));
}

TEST(Bitmap, BackgroundRemovalBleedsAndSmooths) {
  const uint32_t K = 0xFF00FF00u, A = 0xFF112233u, B = 0xFF445566u;
  auto src = Bitmap32(3, 2, {A, K, B, K, K, K});
  std::unique_ptr<CBitmap32> b(CBitmap32::FromBitmap32(src.get(), true, false));
  // the key pixels go transparent and take their first opaque neighbour's colour, left first;
  // the middle of the last row has none and keeps the key colour
  EXPECT_EQ(PixelsOf(*b), (std::vector<uint32_t>{A, 0x00112233u, B, 0x00112233u, 0x0000FF00u, 0x00445566u}));
  std::unique_ptr<CBitmap32> s(CBitmap32::FromBitmap32(src.get(), true, true));
  const auto p = PixelsOf(*s);
  // A is next to three transparent pixels, B to three: each takes 32 off per neighbour
  EXPECT_EQ(p[0] >> 24, 255u - 3 * 32);
  EXPECT_EQ(p[2] >> 24, 255u - 3 * 32);
}

TEST(Bitmap, RegionResizeBoundsAndAlpha) {
  std::vector<uint32_t> px = {0xFF000001u, 0xFF000002u, 0xFF000003u};
  auto src = Bitmap32(3, 1, px);
  std::unique_ptr<CBitmap32> b(CBitmap32::FromBitmap32(src.get(), false, false));
  std::unique_ptr<CBitmap32> r(CBitmap32::FromRegion(b.get(), 1, 0, 2, 1));
  EXPECT_EQ(PixelsOf(*r), (std::vector<uint32_t>{0xFF000002u, 0xFF000003u}));
  for (auto [x, y, w, h] : {std::array<int, 4>{0, 0, 4, 1}, {-1, 0, 2, 1}, {0, -1, 1, 1}, {0, 0, -1, 1}}) {
    std::unique_ptr<CBitmap32> bad(CBitmap32::FromRegion(b.get(), x, y, w, h));
    EXPECT_FALSE(bad->IsValid()) << x << "," << y << "," << w;
    EXPECT_TRUE(PixelsOf(*bad).empty());
  }
  std::unique_ptr<CBitmap32> small(CBitmap32::CopyOf(b.get()));
  small->Resize(2, 1);
  EXPECT_EQ(PixelsOf(*small), (std::vector<uint32_t>{px[0], px[1]}));
  std::unique_ptr<CBitmap32> big(CBitmap32::CopyOf(b.get()));
  big->Resize(6, 1);
  EXPECT_EQ(PixelsOf(*big), (std::vector<uint32_t>{px[0], px[0], px[1], px[1], px[2], px[2]}));

  auto clearSrc = Bitmap32(2, 2, {0, 0, 0, 0});
  std::unique_ptr<CBitmap32> clear(CBitmap32::FromBitmap32(clearSrc.get(), false, false));
  std::unique_ptr<OpaqueBounds> ob(clear->GetOpaqueBounds());
  EXPECT_EQ(ob->left, 1.0f);
  EXPECT_EQ(ob->top, 1.0f);
  EXPECT_EQ(ob->right, 0.0f);
  EXPECT_EQ(ob->bottom, 0.0f);
  auto dotSrc = Bitmap32(3, 3, {0, 0, 0, 0, 0, 0xFF000000u, 0, 0, 0});
  std::unique_ptr<CBitmap32> dot(CBitmap32::FromBitmap32(dotSrc.get(), false, false));
  std::unique_ptr<OpaqueBounds> db(dot->GetOpaqueBounds());
  EXPECT_EQ(db->left, 2.0f);
  EXPECT_EQ(db->top, 1.0f);
  EXPECT_EQ(db->right, 2.0f);
  EXPECT_EQ(db->bottom, 1.0f);

  // alpha from another image's brightness, kept when already lower
  auto maskSrc = Bitmap32(2, 1, {0xFF303030u, 0xFFFFFFFFu});
  std::unique_ptr<CBitmap32> mask(CBitmap32::FromBitmap32(maskSrc.get(), false, false));
  auto targetSrc = Bitmap32(2, 1, {0xFFAABBCCu, 0x10AABBCCu});
  std::unique_ptr<CBitmap32> target(CBitmap32::FromBitmap32(targetSrc.get(), false, false));
  target->SetAlphaFromBitmap(mask.get());
  EXPECT_EQ(PixelsOf(*target), (std::vector<uint32_t>{0x30AABBCCu, 0x10AABBCCu}));
  std::unique_ptr<TBitmap> back(target->ToTBitmap());
  std::unique_ptr<CBitmap32> again(CBitmap32::FromBitmap32(back.get(), false, false));
  EXPECT_EQ(PixelsOf(*again), PixelsOf(*target));
}

TEST(Bitmap, BoxDownsampleAveragesInPlace) {
  // 5 x 3 to 2 x 1: columns 0 and 2 (step 2.5), rows 0 and 1
  std::vector<uint32_t> px(15);
  for (int i = 0; i < 15; ++i) px[i] = 0x01010101u * static_cast<uint32_t>(i * 8) | 0x03000000u;
  Bitmap_BoxDownsample(2, 1, px.data(), 5, 3, px.data());
  auto avg = [](int a, int b, int c, int d) { return static_cast<uint32_t>((a + b + c + d) * 8 / 4); };
  EXPECT_EQ(px[0] & 0xFF, avg(0, 1, 5, 6));
  EXPECT_EQ(px[1] & 0xFF, avg(2, 3, 7, 8));
  std::vector<uint32_t> untouched = {7, 7};
  Bitmap_BoxDownsample(1, 0, untouched.data(), 2, 2, untouched.data());
  EXPECT_EQ(untouched, (std::vector<uint32_t>{7, 7}));
}

}  // namespace

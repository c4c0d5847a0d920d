// Vector sprites: items (pre-triangulated shapes and bitmaps) and a timeline of display lists,
// read from the vector data block of a SPRT record or a ".kxs" file; gradient colours and the
// fill images their bitmaps decode into.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gpu/matrix.h"

class CDeviceTexture;

constexpr int32_t VECTOR_ITEM_SHAPE = 1;
constexpr int32_t VECTOR_ITEM_BITMAP = 2;
constexpr int32_t VECTOR_FILL_SOLID = 1;
constexpr int32_t VECTOR_FILL_GRADIENT = 2;
constexpr int32_t VECTOR_FILL_BITMAP = 3;
// Meshes draw at most this many vertices (and fringe offsets) of a kind.
constexpr int32_t VECTOR_MAX_MESH_VERTS = 65536;

struct VectorItem {
  int32_t type = 0;  // 1 shape, 2 bitmap, other values an empty item
  int32_t id = 0;
  virtual ~VectorItem() = default;
};

struct VectorGradientRecord {
  int32_t ratio;
  uint32_t colour;
};

struct VectorFillStyle {
  int32_t kind = 0;
  uint32_t colour = 0;  // solid
  // Gradient: kind 0 linear, 1 radial; the runtime texture (-1 none) or a page entry's.
  int32_t gradientKind = 0;
  int32_t pageEntry = -1;
  std::vector<VectorGradientRecord> records;
  int32_t textureId = -1;
  CDeviceTexture* texture = nullptr;
  // Bitmap: kinds 0 and 2 repeat, others clamp; the bitmap item's index (-1 none).
  int32_t bitmapFillKind = 0;
  int32_t bitmapId = 0;
  int32_t bitmapItem = -1;
  Matrix4 matrix{};  // gradient or bitmap fill matrix
};

struct VectorMesh {
  int32_t header[12] = {};
  int32_t fillStyle = -1;
  int32_t lineStyle = -1;
  std::vector<float> fillVerts;          // pairs
  std::vector<uint16_t> edges;           // pairs, not drawn
  std::vector<uint16_t> fillTriangles;   // triples
  std::vector<float> lineVerts;          // pairs
  std::vector<uint16_t> lineTriangles;   // triples
  std::vector<uint16_t> fillFringeEdges; // pairs
  std::vector<float> fillFringeOffsets;  // pairs
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
};

struct VectorSubshape {
  std::vector<VectorMesh> meshes;
  std::vector<VectorFillStyle*> fillStyles;  // an entry may be null (a kind not drawn)
  std::vector<uint32_t> lineColours;
  VectorSubshape() = default;
  VectorSubshape(VectorSubshape&&) noexcept = default;  // the moved-from one holds no styles
  VectorSubshape(const VectorSubshape&) = delete;
  VectorSubshape& operator=(const VectorSubshape&) = delete;
  ~VectorSubshape();  // frees the styles and their gradient textures
};

struct VectorShape : VectorItem {
  int32_t bounds[4] = {};
  std::vector<VectorSubshape> subshapes;
};

struct VectorBitmap : VectorItem {
  int32_t textureId = -1;
  CDeviceTexture* texture = nullptr;
  int32_t pageEntry = -1;
  int32_t width = 0;
  int32_t height = 0;
};

struct VectorObject {
  int32_t drawFlag = 0;
  int32_t item = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha in 1/256
  int32_t add[4] = {};
  int32_t fringeAdd[4] = {};
  float extra[4] = {};
  Matrix4 matrix{};
};

struct VectorFrame {
  std::vector<VectorObject> objects;
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorTimeline {
  std::vector<VectorFrame> frames;
  int32_t unused = 0;
  float left = 0, right = 0, top = 0, bottom = 0;
};

// The colour of a gradient at position 0..255 (0 without stops).
uint32_t Gradient_ColourAt(const VectorFillStyle* fill, int32_t position);
// The 32-bit texels of a gradient fill's runtime texture: 256 x 1 for kind 0, 64 x 64 for kind
// 1; false (nothing written) for other kinds.
bool Gradient_Texels(const VectorFillStyle* fill, std::vector<uint32_t>* texels, int32_t* width, int32_t* height);

// Decodes one bitmap item of the given kind into a texture stored in the item; the item is left
// as it was when the data does not decode (or its size does not fit the width and height).
void VectorFill_DecodeImage(VectorBitmap* item, int32_t kind, int32_t width, int32_t height, const uint8_t* data,
                            size_t dataSize, const uint8_t* alpha, size_t alphaSize, const uint8_t* palette,
                            size_t paletteSize, const uint8_t* jpegTables, size_t jpegTablesSize);
// The pixels of a fill image as 32-bit RGBA bytes (red first), for the decoder and its tests;
// null when they cannot be had. The caller frees them with VN_FREE.
uint8_t* VectorFill_DecodePixels(int32_t kind, int32_t width, int32_t height, const uint8_t* data, size_t dataSize,
                                 const uint8_t* alpha, size_t alphaSize, const uint8_t* palette, size_t paletteSize,
                                 const uint8_t* jpegTables, size_t jpegTablesSize, int32_t* outWidth,
                                 int32_t* outHeight);

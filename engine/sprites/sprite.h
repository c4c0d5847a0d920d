// The sprite resource: frames on texture pages or whole textures, origin, bounding box,
// collision masks and playback settings, and its record in the data file's SPRT chunk.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/runner/instances/collision_mask.h"

class CBitmap32;
class TBitmap;
class CSequence;
class CInstance;
class CSkeletonSprite;
class CDeviceTexture;
class KXObjectBase;
struct TPageEntry;
struct OpaqueBounds;
struct Matrix4;
struct VectorItem;
struct VectorObject;
struct VectorShape;
struct VectorTimeline;

constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;
constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

// One runtime mask: byteSize bytes of mask bits.
struct MaskBits {
  int32_t byteSize;
  uint8_t* bits;
};

// Where a record lies and what the reader may trust: the image, the SPRT payload that must
// hold the record and its masks, the TPAG entry offsets (sorted) and the file's format.
struct SpriteRecordContext {
  const uint8_t* image;
  uint32_t imageSize;
  uint32_t chunkOffset;
  uint32_t chunkSize;
  const uint32_t* pageEntryOffsets;
  int32_t pageEntryCount;
  bool format2;
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  // Fills the sprite from the record at recordOffset; false (and the reason in *why) when a
  // count, offset or size in it points outside what the context allows.
  bool LoadFromRecord(uint32_t recordOffset, const SpriteRecordContext& ctx, const char** why);

  // The wrapped frame's page entry (null when the frames are whole textures), or its texture
  // id (-1 when it has page entries, no frames or is a vector sprite).
  TPageEntry* GetFramePageEntry(int32_t frame) const;
  int32_t GetFrameTextureId(int32_t frame) const;
  OpaqueBounds* GetFrameBounds(int32_t frame) const;  // the caller deletes
  TBitmap* GetFrameBitmap(int32_t frame) const;       // the caller deletes
  void ComputeCullRadius();

  // Masks.
  const uint8_t* GetMask(int32_t frame) const;
  static bool MaskBitSet(int32_t width, int32_t x, int32_t y, const uint8_t* bits);
  bool MaskBitSet(int32_t x, int32_t y, const uint8_t* bits) const { return MaskBitSet(width, x, y, bits); }
  void FreeMasks();
  void BuildPreciseMasks();
  // Decodes run-length masks (each a byte stream of count runs) into runtime masks; false
  // when a stream ends before width x height pixels.
  bool DecodeRunLengthMasks(const uint8_t* const* streams, const uint32_t* lengths, int32_t count);
  // sprite_collision_mask: the box by mode (rect {left, top, right, bottom} for mode 2), then masks
  // of shape kind (0 precise, 1 rectangle, 2 ellipse, 3 diamond); tolerance is alpha << 24.
  void SetCollisionMask(bool separate, int32_t mode, const float rect[4], int32_t shape, uint32_t tolerance);
  void BuildMaskShape(const uint8_t* merge, uint8_t* target, const CBitmap32* frame, int32_t shape) const;
  int32_t MaskByteSize() const;

  // Pixel tests of this sprite's mask, posed as an instance shows it (image, room box, position,
  // scales, angle), against another posed sprite (pixel centres, or pixel corners in the
  // compatibility variant) or a shape in room coordinates. A frame without a mask is solid;
  // any scale of 0 covers nothing.
  bool CollideSprite(const CollisionPose& self, const CSprite* other, const CollisionPose& pose) const;
  bool CollideSpriteCompat(const CollisionPose& self, const CSprite* other, const CollisionPose& pose) const;
  bool CollidePoint(const CollisionPose& pose, float px, float py) const;
  bool CollideRectangle(const CollisionPose& pose, float left, float top, float right, float bottom) const;
  bool CollideEllipse(const CollisionPose& pose, float left, float top, float right, float bottom) const;
  bool CollideLine(const CollisionPose& pose, float x1, float y1, float x2, float y2) const;

  // Frames built at run time.
  bool CreateFromBitmap(CBitmap32* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                        int32_t originX, int32_t originY);
  void CopyFrom(const CSprite* source);
  // One more frame from a decoded picture, resized to the sprite's frames; false when the
  // sprite's frames are not all held as bitmaps.
  bool AddFrameFromBitmap(TBitmap* picture, bool transparent, bool smooth, bool keepAlpha);
  // sprite_merge: copies of the source's frames at this sprite's size, after this one's.
  bool AppendFrames(const CSprite* source);
  bool LoadFromFile(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                    int32_t originX, int32_t originY, bool keepAlpha);
  // A JPEG, GIF or PNG picture in memory, cut into imageCount frames; false when it does not
  // decode.
  bool LoadFromBytes(const uint8_t* data, size_t size, int32_t imageCount, bool precise, bool transparent,
                     bool smooth, int32_t originX, int32_t originY, bool keepAlpha);
  bool LoadFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t imageCount, bool precise, bool transparent,
                      bool smooth, int32_t originX, int32_t originY, bool keepAlpha);
  void LoadStrip(TBitmap* picture, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
  bool GenerateBitmapData();
  void CreateFrameTextures();
  void CreateFramePageEntries();
  void FreeFrameTextures();
  void RecomputeBBox();
  void SetAlphaFromSprite(const CSprite* source);
  void SetBBox(float left, float top, float right, float bottom);
  void SetBBoxMode(int32_t mode);
  // Whether the sprite holds page entries from the data file (not its own).
  bool UsesFilePages() const { return pageEntries && !pageEntriesOwned; }

  // What collision code reads, refreshed from the fields.
  const CollisionSpriteInfo* CollisionInfo();

  // Vector data (the body of a kind-1 record or a ".kxs" file) into the sprite, with its
  // gradient and bitmap textures and stored masks; false (the reason in *why) when a count,
  // offset or index in it does not fit the data or its tables, and then nothing is kept.
  bool LoadVectorData(const uint8_t* data, size_t size, int32_t originX, int32_t originY, const char** why);
  void FreeVectorData();
  // A vector file from the save area, else the bundle; the sprite becomes a vector sprite.
  bool LoadVectorFile(const char* path, int32_t originX, int32_t originY);
  void DrawVectorFrame(int32_t frame, int32_t originX, int32_t originY, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha);
  void DrawVectorObject(const VectorObject& object, const Matrix4& frameMatrix, const Matrix4& gradientMatrix,
                        const int32_t fillColour[4], const int32_t fringeColour[4], bool antialias);
  // The number of triangles emitted.
  int32_t DrawVectorShape(const VectorShape* shape, const Matrix4& matrix, float fringeScale, bool antialias,
                          bool texturedSolids, const Matrix4& gradientMatrix, const int32_t fillColour[4],
                          const int32_t fringeColour[4], const int32_t multiply[4], const int32_t add[4],
                          const int32_t fringeAdd[4], CDeviceTexture* whiteTexture, float whiteU, float whiteV);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  // Nine-slice settings (null detaches them); the proxy keeps them alive for the collector.
  void SetNineSlice(KXObjectBase* settings);
  // The box for a scale relative to the origin, stretched by enabled nine-slice settings.
  CollisionBox ComputeBoundingBox(float xscale, float yscale) const;

  // Drawing (subimages wrapped into the frames; messages on the debug console).
  void DrawInstance(CInstance* instance);
  void DrawInstanceSimple(CInstance* instance);
  void DrawGeneral(int32_t subimage, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   float alpha);
  void DrawPart(int32_t subimage, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawPos(int32_t subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawStretched(int32_t subimage, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawTiled(int32_t subimage, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t maskCount = 0;
  MaskBits* masks = nullptr;
  int32_t bitmapCount = 0;
  CBitmap32** bitmaps = nullptr;
  int32_t textureCount = 0;
  int32_t* textures = nullptr;
  TPageEntry** pageEntries = nullptr;
  CSkeletonSprite* skeleton = nullptr;
  const uint8_t* fileMasks = nullptr;
  const char* name = nullptr;
  VectorItem** vectorItems = nullptr;
  VectorTimeline* vectorTimeline = nullptr;
  CSequence* sequence = nullptr;
  KXObjectBase* nineSlice = nullptr;
  KXObjectBase* gcProxy = nullptr;
  int32_t vectorItemCount = 0;
  int32_t bboxMode = 0;
  float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t originX = 0, originY = 0;
  int32_t cullRadius = 0;
  int32_t ownedPageEntryCount = 0;
  int32_t index = 0;
  int32_t fileMaskCount = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  int32_t kind = SPRITE_KIND_BITMAP;
  uint8_t vectorFromRecord = 0;
  uint8_t precise = 1;
  uint8_t rotatedRectMask = 0;
  uint8_t masksOwned = 0;
  uint8_t transparent = 1;
  uint8_t smooth = 0;
  uint8_t preload = 1;
  uint8_t maskPerFrame = 1;
  uint8_t pageEntriesOwned = 0;
  // The array of page-entry pointers is always the sprite's own, also when the entries lie in
  // the data file, so no sprite frees another's array.
  int32_t pageEntryArrayCount = 0;
  // The record's sequence and nine-slice offsets (0 none); read once their readers exist.
  uint32_t sequenceOffset = 0;
  uint32_t nineSliceOffset = 0;

 private:
  void FreeBitmaps();
  void FreeOwnedPageEntries();
  bool ReadBitmapBody(const uint8_t* rec, uint32_t at, uint32_t end, const SpriteRecordContext& ctx, const char** why);
  bool ReadPageList(uint32_t* at, uint32_t end, const SpriteRecordContext& ctx, const char** why);
  CollisionSpriteInfo info_{};
};

// Reads a little-endian word of the image.
uint32_t Sprite_ReadU32(const uint8_t* p);

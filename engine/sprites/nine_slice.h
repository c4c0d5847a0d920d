// Nine-slice settings: a frame cut by four borders into a 3 x 3 grid whose corners keep their
// size while edges and centre stretch or tile; the script object ("NineSlice") with its six
// properties, the drawing, the cached mesh of tiled draws and the stretched bounding box.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

class CSprite;
struct CollisionBox;

enum NineSliceTileMode : int32_t {
  NINESLICE_STRETCH = 0,
  NINESLICE_REPEAT = 1,
  NINESLICE_MIRROR = 2,
  NINESLICE_SINGLE = 3,
  NINESLICE_NONE = 4,
};
constexpr int32_t NINESLICE_TILE_MODES = 5;  // left, top, right, bottom, centre
// Tiled cells stop adding copies past this many quads in one mesh.
constexpr int32_t NINESLICE_MAX_QUADS = 16384;

class CNineSliceData : public KXObjectBase {
 public:
  CNineSliceData();
  ~CNineSliceData() override;

  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  // A frame of a bitmap sprite at a signed target size (a negative size mirrors).
  void Draw(float x, float y, float targetWidth, float targetHeight, float angle, uint32_t colour, float alpha,
            int32_t frame, CSprite* sprite, bool ignoreOrigin);
  void BuildMesh(float targetWidth, float targetHeight, int32_t frame, CSprite* sprite);
  void DrawCachedMesh(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite, bool ignoreOrigin);
  void AppendVertex(float x, float y, float u, float v);

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t enabled = 0;
  int32_t tileMode[NINESLICE_TILE_MODES] = {};
  uint8_t meshStale = 1;
  float meshWidth = 0, meshHeight = 0;
  int32_t meshSpriteIndex = 0;
  int32_t meshFrame = 0;
  float meshOriginX = 0, meshOriginY = 0;
  int32_t meshCapacity = 0, meshVertexCount = 0;
  float* meshPositions = nullptr;
  float* meshUVs = nullptr;

 private:
  void FreeMesh();
};

// The sprite's settings object, or null.
CNineSliceData* NineSlice_Of(const CSprite* sprite);
// Settings present and enabled.
bool NineSlice_Enabled(const CSprite* sprite);
// Fills settings from ten words (left, top, right, bottom, enabled, five tile modes).
CNineSliceData* NineSlice_FromWords(const uint8_t* words);
// Marks a sprite's cached mesh stale after its frames, size or origin changed.
void NineSlice_SpriteChanged(CSprite* sprite);
// The nine-slice box of a sprite for the scales, relative to the instance's position.
CollisionBox NineSlice_BoundingBox(const CSprite* sprite, float xscale, float yscale);

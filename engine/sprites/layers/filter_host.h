// The host of a filter effect: runs the filter's shader over a layer (drawn into a temporary
// surface and composited premultiplied) or over everything drawn so far into the target.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"

struct EffectInfo;

class FilterHost : public KXObjectBase {
 public:
  // Null shader (-1) or description: nothing is uploaded but the engine parameters.
  FilterHost(int32_t shader, std::shared_ptr<const EffectInfo> info);
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  void Step();
  void LayerBegin();
  void LayerEnd();
  void RoomEnd();
  void Forget() { tempSurface = -1; }

  int32_t shader = -1;
  std::shared_ptr<const EffectInfo> info;
  int32_t tempSurface = -1;
  int64_t startUs = -1;
  int64_t elapsedUs = 0;
  enum { kVTime, kPTime, kSurfaceDimensions, kSurfaceTexelSize, kCamOffset, kPreMultiplyAlpha, kEngineCount };
  int32_t engine[kEngineCount] = {-1, -1, -1, -1, -1, -1};
  std::vector<int32_t> paramHandle, paramDimensions, paramTexelSize;
};

// A filter host on the shader of that name; null when there is no such shader.
KXObjectBase* FilterHost_Create(const char* shaderName, std::shared_ptr<const EffectInfo> info);

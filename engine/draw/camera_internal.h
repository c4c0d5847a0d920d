// What the camera files share: the collector proxy of a camera's script values.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

class CCamera;

// Made when a script value object is first stored in a camera; registered (object kind 7) and
// made a root until the camera goes.
class Camera_GCProxy : public KXObjectBase {
 public:
  explicit Camera_GCProxy(CCamera* camera);
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  CCamera* camera;  // null once the camera is gone
};

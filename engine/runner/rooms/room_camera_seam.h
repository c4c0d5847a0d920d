// What rooms ask of the camera manager, which sits in the drawing layer above the runner and
// fills this table. A null table or entry means there are no cameras: views of new-format data
// then have no area.
#pragma once
#include <cstdint>

struct RoomView;

struct RoomCameraSeam {
  // Around loading the data file (and at shutdown): every camera goes, then the default camera
  // is made; after the rooms are read their cameras are marked as the data file's own.
  void (*freeAll)();
  void (*createDefault)();
  void (*markLoaded)();
  // A camera for a view record of the data file; its id, or -1.
  int32_t (*createFromView)(const RoomView& view);
  // A camera copying the camera of the id (a room camera, destroyed at its room's end, for a
  // live room); its id, or -1 when the id names no camera.
  int32_t (*cloneCamera)(int32_t id, bool roomCamera);
  void (*setKeep)(int32_t id, bool keep);
  void (*roomStart)();
  void (*roomEnd)();
  // A live room is deleted: the camera of the id goes when it is a room camera.
  void (*releaseRoomCamera)(int32_t id);
  // The camera's inverse view-projection (refreshed first when dirty); false when the id names
  // no camera.
  bool (*inverseViewProjection)(int32_t id, float out[16]);
};
extern const RoomCameraSeam* g_RoomCameraSeam;

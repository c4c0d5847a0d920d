// What rooms ask of the physics layer, which sits above the runner and fills this table. A
// null table or entry means physics is absent: rooms then keep no world.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;

struct RoomPhysicsSeam {
  // Gives a room being set up from its template the world it asks for (or a copy of the
  // template's world).
  void (*createWorld)(CRoom* room, const CRoom* source);
  void (*destroyWorld)(CRoom* room);
  // The step of one frame in place of instance motion and path following.
  void (*update)(CRoom* room, int32_t fps, bool followPaths);
  // A new instance of an object with physics data gets its body.
  void (*createBody)(CRoom* room, CInstance* instance);
  // The room ends: every instance on its active list loses its body.
  void (*releaseBodies)(CRoom* room);
};
extern const RoomPhysicsSeam* g_RoomPhysicsSeam;

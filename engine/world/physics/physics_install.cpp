// The physics layer's entries in the runner's seams: worlds made, copied and destroyed with
// their rooms, the frame step, bodies bound to new instances and released with them.
#include "engine/world/physics/physics_install.h"

#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_physics_seam.h"
#include "engine/world/physics/physics_checks.h"
#include "engine/world/physics/physics_world.h"

namespace {

void CreateWorld(CRoom* room, const CRoom* source) {
  if (source && source->physicsWorld) {
    room->physicsWorld = CPhysicsWorld::CopyFrom(source->physicsWorld);
    return;
  }
  if (!room->physicsEnabled) return;
  if (const char* rule = PhysicsCheck_Scale(room->pixelsToMetres)) {
    g_ErrorConsole->Output("Room %s has no physics world: %s\n", room->name ? room->name : "<unnamed>", rule);
    return;
  }
  const int32_t speed = Data_NewFormat() ? static_cast<int32_t>(GameSpeed_GetFPS()) : room->speed;
  room->physicsWorld = new CPhysicsWorld(room->pixelsToMetres, speed);
  room->physicsWorld->SetGravity(static_cast<float>(room->gravityX), static_cast<float>(room->gravityY));
}

void DestroyWorld(CRoom* room) {
  delete room->physicsWorld;
  room->physicsWorld = nullptr;
}

void Update(CRoom* room, int32_t fps, bool followPaths) {
  if (room->physicsWorld) room->physicsWorld->Update(fps, followPaths);
}

void CreateBody(CRoom* room, CInstance* in) {
  const InstanceSpriteSeam* sprites = g_InstanceSpriteSeam;
  if (!room->physicsWorld || !sprites || !sprites->exists || !sprites->exists(in->spriteIndex)) return;
  Physics_CreateBodyFromObject(room->physicsWorld, in);
}

void ReleaseBodies(CRoom* room) {
  for (CInstance* in = room->active.first; in; in = in->roomNext) {
    if (!in->physicsObject) continue;
    PhysicsObject_Destroy(in->physicsObject);
    in->physicsObject = nullptr;
  }
}

const RoomPhysicsSeam kRoomSeam = {CreateWorld, DestroyWorld, Update, CreateBody, ReleaseBodies};
const InstancePhysicsSeam kInstanceSeam = {PhysicsObject_Destroy};

}  // namespace

void Physics_Install() {
  g_RoomPhysicsSeam = &kRoomSeam;
  g_InstancePhysicsSeam = &kInstanceSeam;
}

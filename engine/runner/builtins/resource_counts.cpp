// debug_event("ResourceCounts").
#include "engine/runner/builtins/resource_counts.h"

#include <string>

#include "engine/core/object.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"

ResourceCountHooks g_ResourceCountHooks = {};

namespace {

constexpr uint32_t kFlags = 0;

struct Family {
  int32_t count = 0, highest = -1, allocated = 0;
};

Family FromHook(ResourceFamilyCountFn hook) {
  Family f;
  if (hook) f.count = hook(&f.highest, &f.allocated);
  return f;
}

int32_t FromHook(int32_t (*hook)()) { return hook ? hook() : 0; }

void AddTable(KXObjectBase* result, const char* prefix, const Family& f) {
  const std::string p(prefix);
  result->AddReal((p + "Count").c_str(), f.count, kFlags);
  result->AddReal((p + "MaxIndex").c_str(), f.highest, kFlags);
  result->AddReal((p + "ArrayAllocatedSize").c_str(), f.allocated, kFlags);
}

Family Ds(int32_t kind) {
  Family f;
  f.count = Ds_CountLive(kind, &f.highest, &f.allocated);
  return f;
}

}  // namespace

void ResourceCounts_Report(KXObjectBase* result, bool quiet) {
  const Family lists = Ds(DS_KIND_LIST), maps = Ds(DS_KIND_MAP), queues = Ds(DS_KIND_QUEUE), grids = Ds(DS_KIND_GRID),
               priorities = Ds(DS_KIND_PRIORITY), stacks = Ds(DS_KIND_STACK);
  const ResourceCountHooks& h = g_ResourceCountHooks;
  const Family mpGrids = FromHook(h.motionGrids), emitters = FromHook(h.audioEmitters),
               systems = FromHook(h.particleSystems), types = FromHook(h.particleTypes);
  Family buffers;
  buffers.count = Buffer_CountInUse(&buffers.highest, &buffers.allocated);
  const int32_t surfaces = FromHook(h.surfaces), partEmitters = FromHook(h.particleEmitters),
                timeSources = FromHook(h.timeSources), sprites = FromHook(h.sprites), fonts = FromHook(h.fonts);
  const int32_t paths = Path_CountExisting(), rooms = Room_GetCount(), timelines = TimeLine_CountExisting();
  const CRoom* room = Room_Current();

  if (result) {
    AddTable(result, "list", lists);
    AddTable(result, "map", maps);
    AddTable(result, "queue", queues);
    AddTable(result, "grid", grids);
    AddTable(result, "priority", priorities);
    AddTable(result, "stack", stacks);
    AddTable(result, "mpGrid", mpGrids);
    AddTable(result, "buffer", buffers);
    result->AddReal("surfaceCount", surfaces, kFlags);
    AddTable(result, "audioEmitter", emitters);
    AddTable(result, "partSystem", systems);
    result->AddReal("partEmitterCount", partEmitters, kFlags);
    AddTable(result, "partType", types);
    result->AddReal("timeSourceCount", timeSources, kFlags);
    result->AddReal("spriteCount", sprites, kFlags);
    result->AddReal("pathCount", paths, kFlags);
    result->AddReal("fontCount", fonts, kFlags);
    result->AddReal("roomCount", rooms, kFlags);
    result->AddReal("timelineCount", timelines, kFlags);
    if (room) result->AddReal("instanceCount", room->active.count, kFlags);
  }
  if (quiet) return;
  tagIConsole* c = g_DebugConsole;
  c->Output("Resource Counts\n");
  c->Output("DS Lists: %d\n", lists.count);
  c->Output("DS Maps: %d\n", maps.count);
  c->Output("DS Queues: %d\n", queues.count);
  c->Output("DS Grids: %d\n", grids.count);
  c->Output("DS Priority: %d\n", priorities.count);
  c->Output("DS Stacks: %d\n", stacks.count);
  c->Output("MP Grids: %d\n", mpGrids.count);
  c->Output("Buffers: %d\n", buffers.count);
  c->Output("Surfaces: %d\n", surfaces);
  c->Output("Audio Emitters: %d\n", emitters.count);
  c->Output("Particle Systems: %d\n", systems.count);
  c->Output("Particle Emitters: %d\n", partEmitters);
  c->Output("Particle Types: %d\n", types.count);
  c->Output("Time Sources: %d\n", timeSources);
  c->Output("Sprites: %d\n", sprites);
  c->Output("Paths: %d\n", paths);
  c->Output("Fonts: %d\n", fonts);
  c->Output("Rooms: %d\n", rooms);
  c->Output("Timelines: %d\n", timelines);
  if (room) c->Output("Instances: %d\n", room->active.count);
}

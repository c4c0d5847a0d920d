// Fuzz target: ROOM payloads and GEN8 room orders from outside, read into templates with their
// layer records, copied, duplicated, assigned, given records and freed; no instances are made.
// Input: byte 0 the bytecode version, byte 1 bit 0 binds code to a compiled-function table;
// bytes 2-3 the payload offset in the image that follows (bytes 4 on); the payload runs to the
// end of the image, which is also read as a GEN8 payload for the order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/code.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_room.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void NoEvent(KXObjectBase*, KXObjectBase*) {}

DummyConsole s_Quiet;
const CompiledFunctionEntry s_Compiled[] = {
    {"tsl_Room_a", {.event = NoEvent}, nullptr},
    {"tsl_Room_b", {.event = NoEvent}, nullptr},
    {"tsl_Room_c", {.event = NoEvent}, nullptr},
};

void ExerciseRooms() {
  const int32_t count = Room_GetCount();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    CRoom* room = Room_Find(i);
    if (!room) {
      Check(!Room_Exists(i));
      continue;
    }
    Check(Room_FindByName(Room_GetName(i)) <= i);
    for (int32_t r = 0; r < room->InstanceRecordCount(); ++r) {
      const RoomInstanceRecord rec = room->InstanceRecordAt(r);
      Code_Get(rec.creationCodeSlot);
      Code_Get(rec.preCreateCodeSlot);
    }
    CRoom live;
    live.CopyFromTemplate(room, false, false);
    Check(live.InstanceRecordCount() == room->InstanceRecordCount());
    // A copy holds as many layers as its template, each found by its id.
    const RoomLayerState* from = room->layerState;
    const RoomLayerState* to = live.layerState;
    Check((from ? from->count : 0) == (to ? to->count : 0));
    for (CLayer* l = to ? to->head : nullptr; l; l = l->next) Check(Layer_Find(&live, l->id) != nullptr);
  }
  const int32_t added = Room_Add();
  Check(Room_Exists(added));
  int32_t source = added;
  for (int32_t i = 0; i < count; ++i)
    if (Room_Exists(i)) {
      source = i;
      break;
    }
  const int32_t copy = Room_Duplicate(source);
  Check(Room_Exists(copy));
  Room_Find(copy)->AddInstanceRecord(1.5f, 2.5f, 0);
  Check(Room_Assign(0, copy) == Room_Exists(0));
  Check(Room_Assign(added, copy));
  Check(Room_Find(added)->InstanceRecordCount() == Room_Find(copy)->InstanceRecordCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_DebugConsole = &s_Quiet;
  g_ErrorConsole = &s_Quiet;
  Layers_Install();
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t version = data[0];
  std::vector<uint8_t> image(data + 4, data + size);  // the reader rewrites code words in place
  const auto imageSize = static_cast<uint32_t>(image.size());
  const uint32_t offset = (uint32_t{data[2]} | uint32_t{data[3]} << 8) % (imageSize + 1);
  if (data[1] & 1) Code_SetCompiledFunctions(s_Compiled, 3);
  Code_InitTable(0);
  const uint8_t* header = image.data() + offset;
  if (RoomOrder_Load(header, imageSize - offset)) {
    const int32_t n = RoomOrder_Count();
    for (int32_t i = 0; i < n && i < 64; ++i) {
      RoomOrder_Next(i);
      RoomOrder_Previous(i);
    }
  } else {
    Check(RoomOrder_Count() == 0);
  }
  if (Room_Load(image.data(), imageSize, offset, imageSize - offset, version)) ExerciseRooms();
  else Check(Room_GetCount() == 0);
  RoomList_FreeAll();
  Code_FreeAll();
  Code_SetCompiledFunctions(nullptr, 0);
  return 0;
}

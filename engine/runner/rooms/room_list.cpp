// The room list: templates by index, names, the order, the ROOM reader and run-time additions.
#include "engine/runner/rooms/room_list.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/rooms/room_layers.h"

namespace {

std::vector<CRoom*> s_Rooms;
std::vector<char*> s_Names;
std::vector<int32_t> s_Order;
int32_t s_LastTileId = 0;
std::unordered_set<uint32_t> s_Claimed;  // instance records rewritten by the load in progress

char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

void FreeRooms() {
  for (CRoom* r : s_Rooms) delete r;
  for (char* n : s_Names) VN_FREE(n);
  s_Rooms.clear();
  s_Names.clear();
}

bool Refuse(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk ROOM: %s\n", what);
  return false;
}

// Where GEN8 of each bytecode version keeps the order's count.
uint32_t OrderAt(uint32_t version) {
  if (version < 8) return 44;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

int32_t AppendNewRoom(CRoom* room) {
  const int32_t index = static_cast<int32_t>(s_Rooms.size());
  char text[128];
  std::snprintf(text, sizeof text, "__newroom%d", index);
  room->name = CopyText(text);
  s_Rooms.push_back(room);
  s_Names.push_back(CopyText(text));
  return index;
}

}  // namespace

bool Room_ClaimRecord(uint32_t offset) { return s_Claimed.insert(offset).second; }
bool Room_RecordRewritten(uint32_t offset) { return s_Claimed.count(offset) != 0; }

bool Room_CodeBindable(int32_t index) {
  if (index == -1) return true;
  int32_t compiledCount = 0;
  if (!Code_GetCompiledFunctions(&compiledCount)) return index >= 0;
  return (static_cast<uint32_t>(index) & 0x7FFFFFFFu) < static_cast<uint32_t>(compiledCount);
}

void RoomList_Reset() {
  FreeRooms();
  s_Order.clear();
  g_DisplayGui = DisplayGuiState{};
}

bool Room_Load(uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize, uint32_t version) {
  // Every room made, loaded or freed here clears itself: one collision-tree rebuild at the end.
  struct Held {
    Held() { CollisionTree_HoldRebuilds(); }
    ~Held() { CollisionTree_ReleaseRebuilds(); }
  } held;
  FreeRooms();
  s_Claimed.clear();
  const ChunkView chunk = ChunkView::Of(image, imageSize, payloadOffset, payloadSize);
  uint32_t count = 0;
  if (chunk.end - chunk.begin < 4) return payloadSize == 0 || Refuse("the room list is cut off");
  if (!chunk.PointerList(chunk.begin, &count) || count > uint32_t{INT32_MAX})
    return Refuse("the room list runs past the chunk");
  s_Rooms.assign(count, nullptr);
  s_Names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at;
    chunk.U32(uint64_t{chunk.begin} + 4 + uint64_t{i} * 4, &at);
    if (at == 0) continue;
    auto* room = new CRoom();
    if (!room->LoadFromRecord(image, imageSize, chunk.begin, chunk.end, at, version)) {
      delete room;
      FreeRooms();
      return Refuse("a room record, list or text lies outside the chunk");
    }
    if (room->layerListOffset != 0 && g_RoomLayerSeam && g_RoomLayerSeam->loadLayers &&
        !g_RoomLayerSeam->loadLayers(room, image, imageSize, chunk.begin, chunk.end, room->layerListOffset)) {
      delete room;
      FreeRooms();
      return Refuse("a layer record, list or text lies outside the chunk");
    }
    s_Rooms[i] = room;
    s_Names[i] = CopyText(room->name);
  }
  std::unordered_set<uint32_t>().swap(s_Claimed);
  return true;
}

bool RoomOrder_Load(const uint8_t* payload, uint32_t size) {
  s_Order.clear();
  if (size < 2) return false;
  const uint32_t at = OrderAt(payload[1]);
  uint32_t count;
  if (size < at || size - at < 4) return false;
  std::memcpy(&count, payload + at, 4);
  if (count > (size - at - 4) / 4) return false;
  s_Order.resize(count);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(&s_Order[i], payload + at + 4 + 4 * i, 4);
  return true;
}

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { s_LastTileId = id; }
int32_t Room_LastTileId() { return s_LastTileId; }

CRoom* Room_Find(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Rooms.size() ? s_Rooms[static_cast<size_t>(index)] : nullptr;
}

bool Room_Exists(int32_t index) { return Room_Find(index) != nullptr; }

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index)) return "<undefined>";
  const char* n = s_Names[static_cast<size_t>(index)];
  return n ? n : "<undefined>";
}

int32_t Room_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Rooms.size(); ++i)
    if (s_Rooms[i] && s_Names[i] && std::strcmp(s_Names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t Room_GetCount() { return static_cast<int32_t>(s_Rooms.size()); }

int32_t Room_CountExisting() {
  int32_t n = 0;
  for (CRoom* r : s_Rooms) n += r != nullptr;
  return n;
}

int32_t RoomOrder_Count() { return static_cast<int32_t>(s_Order.size()); }
int32_t RoomOrder_First() { return s_Order.empty() ? -1 : s_Order.front(); }
int32_t RoomOrder_Last() { return s_Order.empty() ? -1 : s_Order.back(); }

int32_t RoomOrder_Next(int32_t room) {
  for (int32_t i = static_cast<int32_t>(s_Order.size()) - 2; i >= 0; --i)
    if (s_Order[static_cast<size_t>(i)] == room) return s_Order[static_cast<size_t>(i) + 1];
  return -1;
}

int32_t RoomOrder_Previous(int32_t room) {
  for (size_t i = 1; i < s_Order.size(); ++i)
    if (s_Order[i] == room) return s_Order[i - 1];
  return -1;
}

int32_t Room_Add() {
  auto* room = new CRoom();
  room->MakeEmptyRecords();
  return AppendNewRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
  CRoom* source = Room_Find(index);
  if (!source) return -1;
  auto* room = new CRoom();
  room->ownsRecords = true;
  room->CopyFromTemplate(source, false, false);
  return AppendNewRoom(room);
}

bool Room_Assign(int32_t destination, int32_t source) {
  CRoom* from = Room_Find(source);
  CRoom* to = Room_Find(destination);
  if (!from || !to) return false;
  if (from == to) return true;
  // The destination becomes a template like the source: its own copies of the records and no
  // instances, which entering the room makes once. The old template goes; live rooms made from
  // it keep the record tables they share with it.
  auto* room = new CRoom();
  room->ownsRecords = true;
  room->CopyFromTemplate(from, false, false);
  room->name = CopyText(to->name ? to->name : Room_GetName(destination));
  delete to;
  s_Rooms[static_cast<size_t>(destination)] = room;
  return true;
}

void RoomList_FreeAll() {
  Room_SetCurrent(nullptr);
  FreeRooms();
  s_Order.clear();
}

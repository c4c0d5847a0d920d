// The saved game over the runner's own rooms and instances.
#include "engine/runner/saves/game_save_rooms.h"

#include <cstring>

#include "engine/core/compiled_game.h"
#include "engine/core/double_convert.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/saves/game_save_format.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"

namespace {

std::vector<CRoom*>* s_Rooms = nullptr;
int32_t* s_CurrentIndex = nullptr;

CRoom* Slot(int32_t slot) {
  return slot >= 0 && slot < static_cast<int32_t>(s_Rooms->size()) ? (*s_Rooms)[static_cast<size_t>(slot)] : nullptr;
}

char* CopyText(const std::string& text) {
  auto* copy = static_cast<char*>(VN_ALLOC(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void GetState(SavedGlobalState* s) {
  s->gameId = g_GameId;
  s->room = *s_CurrentIndex;
  s->newRoomCode = g_NewRoomCode;
  s->transitionKind = g_RunValues.transitionKind;
  s->score = static_cast<int32_t>(g_RunValues.score);
  s->showScore = g_RunValues.showScore;
  s->showScoreSet = g_ShowScoreSetByGame;
  s->captionScore = Variable_BuiltIn_CaptionText(0);
  s->lives = static_cast<int32_t>(g_RunValues.lives);
  s->showLives = g_RunValues.showLives;
  s->captionLives = Variable_BuiltIn_CaptionText(1);
  s->health = g_RunValues.health;
  s->showHealth = g_RunValues.showHealth;
  s->captionHealth = Variable_BuiltIn_CaptionText(2);
  s->cursorSprite = g_RunValues.cursorSprite;
  s->stepCounter = static_cast<int32_t>(g_RunValues.drawnFrames);  // the low 32 bits
  s->drawEvents = g_RunValues.drawEnabled;
}

void SetState(const SavedGlobalState& s) {
  g_GameId = s.gameId;
  *s_CurrentIndex = s.room;
  g_NewRoomCode = s.newRoomCode;
  g_RunValues.transitionKind = s.transitionKind;
  g_RunValues.score = s.score;
  g_RunValues.showScore = s.showScore;
  g_ShowScoreSetByGame = s.showScoreSet;
  Variable_BuiltIn_SetCaptionText(0, s.captionScore.c_str());
  Variable_BuiltIn_SetCaptionText(1, s.captionLives.c_str());
  Variable_BuiltIn_SetCaptionText(2, s.captionHealth.c_str());
  g_RunValues.lives = s.lives;
  g_RunValues.showLives = s.showLives;
  g_RunValues.health = s.health;
  g_RunValues.showHealth = s.showHealth;
  g_RunValues.cursorSprite = s.cursorSprite;
  if (s.stepCounter >= 0) g_RunValues.drawnFrames = s.stepCounter;
  g_RunValues.drawEnabled = s.drawEvents;
}

int32_t SlotCount() { return static_cast<int32_t>(s_Rooms->size()); }

bool GetRoom(int32_t slot, SavedRoom* out, bool* physics) {
  const CRoom* r = Slot(slot);
  if (!r) return false;
  out->caption = r->caption ? r->caption : "";
  out->width = r->width;
  out->height = r->height;
  out->speed = r->speed;
  out->persistent = r->persistent;
  out->colour = r->colour;
  out->showColour = r->showColour;
  out->auxText = r->auxText ? r->auxText : "";
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) {
    const RoomBackground& b = r->backgrounds[i];
    out->backgrounds[i] = SavedBackground{b.visible, b.foreground, b.index, b.x, b.y, b.tileX, b.tileY,
                                          b.speedX, b.speedY, b.xscale, b.yscale,
                                          static_cast<int32_t>(b.blend), b.alpha};
  }
  out->viewsEnabled = r->viewsEnabled;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const RoomView& v = r->views[i];
    // A script or a loaded save may have left any float here: clamped, never cast blindly.
    out->views[i] = SavedView{v.visible, Double_TruncateToInt32Saturating(v.viewX),
                              Double_TruncateToInt32Saturating(v.viewY), Double_TruncateToInt32Saturating(v.viewWidth),
                              Double_TruncateToInt32Saturating(v.viewHeight),
                              v.portX, v.portY, v.portWidth, v.portHeight, v.angle, v.borderX, v.borderY,
                              v.speedX, v.speedY, v.follow, v.surface, v.cameraId};
  }
  out->tiles.reserve(r->tiles.size());
  for (const RoomTile& t : r->tiles)
    out->tiles.push_back(SavedTile{t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id,
                                   t.xscale, t.yscale, t.blend, t.alpha, t.visible});
  *physics = r->physicsEnabled;
  return true;
}

int32_t InstanceCount(int32_t slot, bool inactive) {
  const CRoom* r = Slot(slot);
  return r ? (inactive ? r->inactive.count : r->active.count) : 0;
}

bool WriteInstances(int32_t slot, bool inactive, IBuffer* buffer) {
  CRoom* r = Slot(slot);
  if (!r) return true;
  for (CInstance* in = (inactive ? r->inactive : r->active).first; in; in = in->roomNext)
    if (!in->WriteState(buffer)) return false;
  return true;
}

int32_t LastInstanceId() { return g_LastInstanceId; }
int32_t LastTileId() { return Room_LastTileId(); }

void BeginLoad(int32_t count, int32_t lastInstanceId, int32_t lastTileId) {
  if (CRoom* current = Room_Current()) {
    current->ClearActive();
    current->ClearInactive();
  }
  InstanceIdTable_Clear();
  g_LastInstanceId = lastInstanceId;
  Room_SetLastTileId(lastTileId);
  for (CRoom*& room : *s_Rooms) {
    if (!room) continue;
    // The camera block has already put the saved cameras in place: the old views let go of theirs.
    if (Data_NewFormat())
      for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) room->views[i].cameraId = -1;
    if (room == Room_Current()) Room_SetCurrent(nullptr);
    delete room;
    room = nullptr;
  }
  s_Rooms->assign(static_cast<size_t>(count), nullptr);
}

void MakeRoom(int32_t slot, const SavedRoom& s, bool) {
  auto* r = new CRoom();
  r->MakeEmptyRecords();
  r->caption = CopyText(s.caption);
  r->width = s.width;
  r->height = s.height;
  r->speed = s.speed;
  r->persistent = s.persistent;
  r->colour = s.colour;
  r->showColour = s.showColour;
  r->auxText = CopyText(s.auxText);
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) {
    const SavedBackground& b = s.backgrounds[i];
    r->backgrounds[i] = RoomBackground{b.visible, b.foreground, b.index, b.x, b.y, b.tileX, b.tileY, b.speedX,
                                       b.speedY, b.xscale, b.yscale, static_cast<uint32_t>(b.blend), b.alpha};
  }
  r->viewsEnabled = s.viewsEnabled;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const SavedView& v = s.views[i];
    RoomView& d = r->views[i];
    d.visible = v.visible;
    d.viewX = static_cast<float>(v.x);
    d.viewY = static_cast<float>(v.y);
    d.viewWidth = static_cast<float>(v.width);
    d.viewHeight = static_cast<float>(v.height);
    d.portX = v.portX;
    d.portY = v.portY;
    d.portWidth = v.portWidth;
    d.portHeight = v.portHeight;
    d.angle = v.angle;
    d.borderX = v.borderX;
    d.borderY = v.borderY;
    d.speedX = v.speedX;
    d.speedY = v.speedY;
    d.follow = v.follow;
    d.surface = v.surface;
    d.cameraId = v.cameraId;
  }
  // Tiles keep their saved ids; the last tile id counter stays as the save had it.
  r->tiles.reserve(s.tiles.size());
  for (const SavedTile& t : s.tiles)
    r->tiles.push_back(RoomTile{t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id, t.xscale,
                                t.yscale, t.blend, t.alpha, t.visible});
  r->tileCount = static_cast<int32_t>(r->tiles.size());
  r->lastTileIndex = r->tileCount - 1;
  (*s_Rooms)[static_cast<size_t>(slot)] = r;
}

bool ReadInstance(int32_t slot, IBuffer* buffer, bool inactive, bool current) {
  CRoom* r = Slot(slot);
  if (!r) return false;
  auto* in = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
  // Never rooted: a record that does not read leaves the instance to the collector.
  if (!in->ReadState(buffer, current && !inactive)) return false;
  GC_AddRootObject(in);
  if (inactive) {
    in->flags |= INSTANCE_FLAG_ON_INACTIVE_LIST;
    r->inactive.Append(in);
  } else {
    r->active.Append(in);
  }
  if (current) InstanceIdTable_Add(in);
  return true;
}

void EndLoad(int32_t currentRoom) {
  *s_CurrentIndex = currentRoom;
  CRoom* room = Slot(currentRoom);
  Room_SetCurrent(room);
  if (!room) return;
  g_ActiveListDirty = true;
  g_DeactiveListDirty = true;
  for (CInstance* in = room->active.first; in; in = in->roomNext) {
    if (!InstanceIdTable_Find(in->id)) InstanceIdTable_Add(in);
    Instance_QueueCollisionUpdate(in);
  }
  CollisionTree_Rebuild(true);
  g_CollisionAllInTree = false;
  // The loaded instances join the layers their ids name, or layers of their depths.
  ROOM_LAYERS(setUp, room);
}

// Instances with direct slots hold only the ids below the slot count.
bool VariableFits(int32_t id) {
  const int32_t slots = CompiledGame_StructSlotCount();
  return slots <= 0 || id < slots;
}

int32_t CurrentRoom() { return *s_CurrentIndex; }

// A save may only name rooms of this game: its current room must be one of its live slots and
// its pending code nothing, a game code or a room.
bool RoomsFit(const SavedGame& game) {
  const int32_t slots = static_cast<int32_t>(game.rooms.size());
  if (slots > Room_GetCount()) return false;
  const int32_t room = game.state.room;
  if (room < 0 || room >= slots || !game.rooms[static_cast<size_t>(room)] || !Room_Exists(room)) return false;
  const int32_t code = game.state.newRoomCode;
  switch (code) {
    case ROOM_CODE_NONE: case ROOM_CODE_END_GAME: case ROOM_CODE_RESTART_GAME: case ROOM_CODE_LOAD_GAME:
    case ROOM_CODE_ABORT:
      return true;
    default:
      return code >= 0 && Room_Exists(code);
  }
}

const GameSaveWorld kRunnerWorld{GetState,   SetState,   SlotCount, GetRoom,  InstanceCount, WriteInstances,
                                 LastInstanceId, LastTileId, BeginLoad, MakeRoom, ReadInstance,  EndLoad,
                                 VariableFits, CurrentRoom, RoomsFit};

}  // namespace

CRoom* GameSave_RoomAt(int32_t slot) { return s_Rooms ? Slot(slot) : nullptr; }

void GameSave_UseRunner(std::vector<CRoom*>* rooms, int32_t* currentIndex) {
  s_Rooms = rooms;
  s_CurrentIndex = currentIndex;
  GameSave_SetWorld(rooms && currentIndex ? &kRunnerWorld : nullptr);
}

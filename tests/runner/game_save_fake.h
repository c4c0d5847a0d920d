// Test fake of the rooms, instances and layers behind the saved-game operations: live-room
// slots holding plain records, instances with numeric variables, and layers kept as saved.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/convert.h"
#include "engine/runner/saves/game_save_format.h"

namespace savefake {

struct Instance {
  int32_t id = 0;
  int32_t objectIndex = 0;
  uint32_t flags = 0;
  float x = 0, y = 0, hspeed = 0;
  int32_t alarm0 = -1;
  bool onPath = false;
  float pathPosition = 0;
  std::vector<std::pair<int32_t, double>> variables;
};

struct Room {
  SavedRoom fields;  // without layers and instance lists
  bool physics = false;
  std::vector<SavedLayer> layers;
  std::vector<Instance> active, inactive;
};

struct World {
  SavedGlobalState state;
  std::vector<std::unique_ptr<Room>> slots;
  int32_t lastInstanceId = 100000;
  int32_t lastTileId = 10000000;
  int32_t beginLoads = 0;
  int32_t endLoadRoom = -2;
  int32_t variableLimit = INT32_MAX;  // ids an instance can hold
};

inline World*& Current() {
  static World* world = nullptr;
  return world;
}

inline Room* SlotRoom(int32_t slot) {
  World* w = Current();
  return slot >= 0 && slot < static_cast<int32_t>(w->slots.size()) ? w->slots[slot].get() : nullptr;
}

inline void ToState(const Instance& i, SavedInstanceState* s) {
  s->id = i.id;
  s->objectIndex = i.objectIndex;
  s->flags = i.flags;
  s->x = i.x;
  s->y = i.y;
  s->hspeed = i.hspeed;
  s->alarms[0] = i.alarm0;
  s->hasRecord = i.onPath;
  s->pathPosition = i.pathPosition;
  for (const auto& v : i.variables) {
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, v.second);
    s->variables.emplace_back(v.first, r);
  }
}

inline void FromState(const SavedInstanceState& s, Instance* i) {
  i->id = s.id;
  i->objectIndex = s.objectIndex;
  i->flags = s.flags;
  i->x = s.x;
  i->y = s.y;
  i->hspeed = s.hspeed;
  i->alarm0 = s.alarms[0];
  i->onPath = s.hasRecord;
  i->pathPosition = s.pathPosition;
  for (const auto& v : s.variables) i->variables.emplace_back(v.first, RValueToReal(&v.second));
}

inline const GameSaveWorld kWorld{
    [](SavedGlobalState* out) { *out = Current()->state; },
    [](const SavedGlobalState& s) { Current()->state = s; },
    []() { return static_cast<int32_t>(Current()->slots.size()); },
    [](int32_t slot, SavedRoom* out, bool* physics) {
      const Room* r = SlotRoom(slot);
      if (!r) return false;
      out->caption = r->fields.caption;
      out->width = r->fields.width;
      out->height = r->fields.height;
      out->speed = r->fields.speed;
      out->persistent = r->fields.persistent;
      out->colour = r->fields.colour;
      out->showColour = r->fields.showColour;
      out->auxText = r->fields.auxText;
      for (int32_t i = 0; i < GAME_SAVE_ROOM_BACKGROUNDS; ++i) out->backgrounds[i] = r->fields.backgrounds[i];
      out->viewsEnabled = r->fields.viewsEnabled;
      for (int32_t i = 0; i < GAME_SAVE_ROOM_VIEWS; ++i) out->views[i] = r->fields.views[i];
      out->tiles = r->fields.tiles;
      *physics = r->physics;
      return true;
    },
    [](int32_t slot, bool inactive) {
      const Room* r = SlotRoom(slot);
      return r ? static_cast<int32_t>((inactive ? r->inactive : r->active).size()) : 0;
    },
    [](int32_t slot, bool inactive, IBuffer* buffer) {
      for (const Instance& i : inactive ? SlotRoom(slot)->inactive : SlotRoom(slot)->active) {
        SavedInstanceState s;
        ToState(i, &s);
        if (!SavedInstance_Write(buffer, s)) return false;
      }
      return true;
    },
    []() { return Current()->lastInstanceId; },
    []() { return Current()->lastTileId; },
    [](int32_t count, int32_t lastInstanceId, int32_t lastTileId) {
      World* w = Current();
      ++w->beginLoads;
      w->slots.clear();
      w->slots.resize(static_cast<size_t>(count));
      w->lastInstanceId = lastInstanceId;
      w->lastTileId = lastTileId;
    },
    [](int32_t slot, const SavedRoom& room, bool) {
      auto r = std::make_unique<Room>();
      r->fields.caption = room.caption;
      r->fields.width = room.width;
      r->fields.height = room.height;
      r->fields.speed = room.speed;
      r->fields.persistent = room.persistent;
      r->fields.colour = room.colour;
      r->fields.showColour = room.showColour;
      r->fields.auxText = room.auxText;
      for (int32_t i = 0; i < GAME_SAVE_ROOM_BACKGROUNDS; ++i) r->fields.backgrounds[i] = room.backgrounds[i];
      r->fields.viewsEnabled = room.viewsEnabled;
      for (int32_t i = 0; i < GAME_SAVE_ROOM_VIEWS; ++i) r->fields.views[i] = room.views[i];
      r->fields.tiles = room.tiles;
      Current()->slots[static_cast<size_t>(slot)] = std::move(r);
    },
    [](int32_t slot, IBuffer* buffer, bool inactive, bool) {
      SavedInstanceState s;
      if (!SavedInstance_Read(buffer, &s)) return false;
      Instance i;
      FromState(s, &i);
      Room* r = SlotRoom(slot);
      (inactive ? r->inactive : r->active).push_back(i);
      return true;
    },
    [](int32_t currentRoom) { Current()->endLoadRoom = currentRoom; },
    [](int32_t id) { return id < Current()->variableLimit; },
    nullptr,  // the current room is read through getState
    nullptr,  // any room a save names is taken
};

inline const GameSaveLayers kLayers{
    [](int32_t slot, std::vector<SavedLayer>* out) {
      for (const SavedLayer& l : SlotRoom(slot)->layers) out->push_back(l);
    },
    [](int32_t slot, const SavedLayer& layer) { SlotRoom(slot)->layers.push_back(layer); },
};

// Installs the fake as the world and the layer system for its lifetime.
class Installed {
 public:
  explicit Installed(World* world) {
    Current() = world;
    GameSave_SetWorld(&kWorld);
    GameSave_SetLayers(&kLayers);
  }
  ~Installed() {
    GameSave_SetWorld(nullptr);
    GameSave_SetLayers(nullptr);
    Current() = nullptr;
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

// Two live rooms: slot 0 persistent (left by the player), slot 2 current; slot 1 empty.
inline void Fill(World* w) {
  w->state.gameId = 77;
  w->state.room = 2;
  w->state.score = 1200;
  w->state.showScore = true;
  w->state.captionScore = "Score: ";
  w->state.lives = 3;
  w->state.captionLives = "Lives: ";
  w->state.health = 62.5;
  w->state.captionHealth = "Health: ";
  w->state.cursorSprite = 4;
  w->state.stepCounter = 913;
  w->slots.clear();
  w->slots.resize(3);

  auto kept = std::make_unique<Room>();
  kept->fields.caption = "Cellar";
  kept->fields.width = 1024;
  kept->fields.height = 768;
  kept->fields.speed = 60;
  kept->fields.persistent = true;
  kept->fields.colour = 0x203040;
  kept->fields.views[0].visible = true;
  kept->fields.views[0].x = 96;
  kept->fields.views[0].width = 320;
  kept->fields.views[0].cameraId = 3;
  kept->fields.backgrounds[1].index = 2;
  kept->fields.backgrounds[1].alpha = 0.5f;
  SavedTile tile;
  tile.x = 32;
  tile.y = 48;
  tile.id = 10000001;
  kept->fields.tiles.push_back(tile);
  SavedLayer layer;
  layer.id = 5;
  layer.name = "Walls";
  layer.depth = 100;
  SavedLayerTilemap map;
  map.tileSet = 1;
  map.name = "map";
  map.width = 3;
  map.height = 2;
  map.cells = {1, 2, 3, 4, 5, 0x80000006u};
  map.mask = 0x7FFFF;
  layer.tilemaps.push_back(map);
  layer.sprites.push_back(SavedLayerSprite{});
  layer.backgrounds.push_back(SavedLayerBackground{});
  layer.tiles.push_back(SavedLayerTile{});
  kept->layers.push_back(layer);
  kept->active.push_back(Instance{100001, 3, 0x40, 10, 20, 1.5f, 30, true, 0.25f, {{100000, 8.0}}});
  kept->inactive.push_back(Instance{100002, 4, 0x2, 50, 60, 0, -1, false, 0, {}});
  w->slots[0] = std::move(kept);

  auto here = std::make_unique<Room>();
  here->fields.caption = "Hall";
  here->fields.width = 640;
  here->fields.height = 480;
  here->fields.speed = 60;
  here->active.push_back(Instance{100003, 1, 0, 5, 5, 0, -1, false, 0, {{100001, -2.0}, {100004, 3.0}}});
  w->slots[2] = std::move(here);
  w->lastInstanceId = 100003;
  w->lastTileId = 10000001;
}

}  // namespace savefake

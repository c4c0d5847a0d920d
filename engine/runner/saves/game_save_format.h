// Saved games: the version-852 layout as plain records, its writers, its checked readers, and
// the operations the rooms, instances, cameras, layers and input fill in to take part.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/rvalue.h"

class IBuffer;

constexpr int32_t GAME_SAVE_VERSION = 852;
constexpr int32_t GAME_SAVE_ROOM_BACKGROUNDS = 8;
constexpr int32_t GAME_SAVE_ROOM_VIEWS = 8;

// The global state block.
struct SavedGlobalState {
  int32_t version = GAME_SAVE_VERSION;
  int32_t gameId = 0;
  int32_t room = -1;
  int32_t newRoomCode = -1;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool showScoreSet = false;
  std::string captionScore;
  int32_t lives = 0;
  bool showLives = false;
  std::string captionLives;
  double health = 0.0;
  bool showHealth = false;
  std::string captionHealth;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawEvents = true;
};

struct SavedBackground {
  bool visible = false, foreground = false;
  int32_t index = -1;
  float x = 0.0f, y = 0.0f;
  bool tileX = false, tileY = false;
  float speedX = 0.0f, speedY = 0.0f, xscale = 1.0f, yscale = 1.0f;
  int32_t blend = 0;
  float alpha = 1.0f;
};

// The view rectangle is kept as whole numbers.
struct SavedView {
  bool visible = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0.0f;
  int32_t borderX = 0, borderY = 0, speedX = 0, speedY = 0, follow = -1, surface = -1, cameraId = -1;
};

struct SavedTile {
  float x = 0.0f, y = 0.0f;
  int32_t background = -1, left = 0, top = 0, width = 0, height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  int32_t blend = 0;
  float alpha = 1.0f;
  bool visible = true;
};

struct SavedLayerBackground {
  bool visible = true, foreground = false;
  int32_t sprite = -1;
  bool tileX = false, tileY = false;
  float xscale = 1.0f, yscale = 1.0f;
  bool stretch = false;
  int32_t blend = 0;
  float alpha = 1.0f, imageIndex = 0.0f, imageSpeed = 0.0f;
  int32_t speedType = 0;
};

struct SavedLayerTilemap {
  int32_t tileSet = -1;
  std::string name;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;  // in cells
  float frame = 0.0f;
  std::vector<uint32_t> cells;  // width x height, row by row
  uint32_t mask = 0;
};

struct SavedLayerSprite {
  int32_t sprite = -1;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t blend = 0;
  float alpha = 1.0f, x = 0.0f, y = 0.0f;
};

struct SavedLayerTile {
  bool visible = true;
  int32_t sprite = -1;
  float x = 0.0f, y = 0.0f;
  int32_t left = 0, top = 0;
  float xscale = 1.0f, yscale = 1.0f, spare = 0.0f;
  uint32_t blend = 0;
  float alpha = 1.0f;
  int32_t width = 0, height = 0;
};

struct SavedLayer {
  int32_t id = 0;
  std::string name;
  int32_t depth = 0;
  float xOffset = 0.0f, yOffset = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true, dynamic = false;
  int32_t beginScript = -1, endScript = -1, effect = -1, shader = -1;  // -1: a method or none
  std::vector<SavedLayerBackground> backgrounds;
  std::vector<SavedLayerTilemap> tilemaps;
  std::vector<SavedLayerSprite> sprites;
  std::vector<SavedLayerTile> tiles;
};

// One instance record as a checked reader sees it; where it starts lets the instance's own
// reader read it again once the whole save is known to be sound.
struct SavedInstanceRef {
  int32_t offset = 0;
  int32_t id = 0;
  uint32_t flags = 0;
  int32_t objectIndex = -1;
};

// A room state block; tiles and layers are whole, instances by reference into the buffer.
struct SavedRoom {
  std::string caption;
  int32_t width = 0, height = 0, speed = 0;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = false;
  std::string auxText;
  SavedBackground backgrounds[GAME_SAVE_ROOM_BACKGROUNDS];
  bool viewsEnabled = false;
  SavedView views[GAME_SAVE_ROOM_VIEWS];
  std::vector<SavedTile> tiles;
  std::vector<SavedLayer> layers;
  std::vector<SavedInstanceRef> active;
  std::vector<SavedInstanceRef> inactive;
};

// A whole save, read and checked; nothing in the running game has been touched to make it.
struct SavedGame {
  SavedGlobalState state;
  int32_t globalsOffset = 0;
  int32_t camerasOffset = 0;
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  std::vector<std::unique_ptr<SavedRoom>> rooms;  // null for a slot without a live room
  int32_t inputOffset = 0;
  int32_t end = 0;  // the position after the input block
};

// One instance record with every field. The variable values belong to the record until taken
// (a taker leaves undefined behind); what is left is freed with it.
struct SavedInstanceState {
  SavedInstanceState() = default;
  ~SavedInstanceState();
  SavedInstanceState(const SavedInstanceState&) = delete;
  SavedInstanceState& operator=(const SavedInstanceState&) = delete;

  int32_t id = 0;
  uint32_t flags = 0;
  int32_t objectIndex = -1, spriteIndex = -1;
  float imageIndex = 0, imageSpeed = 1, xscale = 1, yscale = 1, angle = 0, alpha = 1;
  uint32_t blend = 0xFFFFFF;
  int32_t maskIndex = -1;
  float depth = 0;
  float x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
  float direction = 0, speed = 0, friction = 0, gravityDirection = 270, gravity = 0, hspeed = 0, vspeed = 0;
  float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
  bool persistent = false;
  int32_t alarms[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool hasRecord = false;
  int32_t pathIndex = -1;
  float pathPosition = 0, pathPositionPrevious = 0, pathSpeed = 0, pathScale = 1, pathOrientation = 0;
  int32_t pathEndAction = 0;
  float pathXStart = 0, pathYStart = 0;
  int32_t timelineIndex = -1;
  float timelinePrevPosition = 0, timelinePosition = 0, timelineSpeed = 1;
  int32_t layerId = -1;
  std::vector<std::pair<int32_t, RValue>> variables;  // id and value, in record order
};

// What the room layer gives the save and does for a load. Every load operation is called only
// after the whole save has been read and checked, in this order: setState, beginLoad, then per
// live slot makeRoom, the layers (GameSaveLayers::restore) and readInstance for each instance
// (active ones first), and last endLoad.
struct GameSaveWorld {
  void (*getState)(SavedGlobalState* out);
  void (*setState)(const SavedGlobalState& state);
  int32_t (*roomSlotCount)();
  // False for a slot without a live room; else its fields, backgrounds, views and tiles.
  bool (*getRoom)(int32_t slot, SavedRoom* out, bool* hasPhysics);
  int32_t (*instanceCount)(int32_t slot, bool inactive);
  // Writes that list's instance records in list order, instanceCount of them.
  bool (*writeInstances)(int32_t slot, bool inactive, IBuffer* buffer);
  int32_t (*lastInstanceId)();
  int32_t (*lastTileId)();
  // Empties the instance lists and the id table, destroys every live room and makes the
  // live-room array slotCount long.
  void (*beginLoad)(int32_t slotCount, int32_t lastInstanceId, int32_t lastTileId);
  void (*makeRoom)(int32_t slot, const SavedRoom& room, bool current);
  // Reads one instance record at the buffer's position into the room made for the slot.
  bool (*readInstance)(int32_t slot, IBuffer* buffer, bool inactive, bool current);
  // The current room becomes the slot's room and its instances are entered where they belong.
  void (*endLoad)(int32_t currentRoom);
  // Whether an instance read back can hold a variable of this id; null takes any id.
  bool (*variableFits)(int32_t id);
  // The current room index alone, without building the whole state; null: read through getState.
  int32_t (*currentRoom)();
  // Whether a save's current room, pending room code and slots fit the game's rooms; asked
  // while the save is checked, before anything is replaced. Null takes any.
  bool (*roomsFit)(const struct SavedGame& game);
};
void GameSave_SetWorld(const GameSaveWorld* world);  // null: no rooms to save or load
const GameSaveWorld* GameSave_World();

// The layer system's part: the layers of a live room as records, and a saved layer put back
// into the room just made for a slot. Without it rooms are saved with no layers and saved
// layers are read and dropped.
struct GameSaveLayers {
  void (*collect)(int32_t slot, std::vector<SavedLayer>* out);
  void (*restore)(int32_t slot, const SavedLayer& layer);
};
void GameSave_SetLayers(const GameSaveLayers* layers);

// A block another subsystem owns (the cameras, the input state). check reads past one block
// exactly as read does, changing nothing, and answers whether it is sound; read is called only
// after check passed on the same bytes.
struct GameSaveBlock {
  void (*write)(IBuffer* buffer);
  bool (*check)(IBuffer* buffer);
  bool (*read)(IBuffer* buffer);
};
// Null puts back the stand-in: cameras an empty list (s32 0), input s32 852 and no devices;
// the stand-in readers take only such empty blocks.
void GameSave_SetCameraBlock(const GameSaveBlock* block);
void GameSave_SetInputBlock(const GameSaveBlock* block);

// Writers. False when the buffer took no more.
bool GameState_Write(IBuffer* buffer, const SavedGlobalState& state);
bool RoomState_WriteLayer(IBuffer* buffer, const SavedLayer& layer);
bool SavedInstance_Write(IBuffer* buffer, const SavedInstanceState& instance);
// The whole layout from the world and the blocks above. Raises "ERROR: game_save unavailable
// for rooms using physics" for a live room with a physics world.
bool GameSave_Write(IBuffer* buffer);

// Checked readers: false for anything cut, out of range or of another version; every count is
// held against the bytes left before anything is sized by it.
bool GameState_Read(IBuffer* buffer, SavedGlobalState* out);
bool RoomState_ReadLayer(IBuffer* buffer, SavedLayer* out);
bool SavedInstance_Read(IBuffer* buffer, SavedInstanceState* out);
// The whole layout into out. A globals block with another slot count raises "Save game format
// has changed".
bool GameSave_Read(IBuffer* buffer, SavedGame* out);
// Puts a read save into the running game; the buffer is the one it was read from.
bool GameSave_Apply(IBuffer* buffer, const SavedGame& game);

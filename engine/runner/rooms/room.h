// CRoom: one room, as a template read from the data file or as a live room with its instances,
// and the current room with the chores it does each step.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCode;
class CInstance;
struct RoomLayerState;
class CPhysicsWorld;

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
constexpr int32_t ROOM_VIEW_COUNT = 8;
constexpr uint32_t ROOM_RECORD_SIZE = 48;  // instance and tile records alike
constexpr uint32_t ROOM_HEADER_SIZE = 96;  // the ROOM record up to its sequence list
// More destroyed instances than this in one purge rebuild the collision index instead.
constexpr int32_t ROOM_MASS_DESTROY = 250;

struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0.0f, y = 0.0f;
  bool tileX = true, tileY = true;
  float speedX = 0.0f, speedY = 0.0f;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

struct RoomView {
  bool visible = false;
  float viewX = 0.0f, viewY = 0.0f, viewWidth = 640.0f, viewHeight = 480.0f;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  float angle = 0.0f;
  int32_t borderX = 32, borderY = 32;
  int32_t speedX = -1, speedY = -1;
  int32_t follow = -1;
  int32_t surface = -1;
  int32_t cameraId = -1;
};

struct RoomTile {
  float x, y;
  int32_t background, left, top, width, height;
  float depth;
  int32_t id;
  float xscale, yscale;
  int32_t blend;
  float alpha;
  bool visible;
};

// A table of 48-byte instance or tile records. Live rooms share their template's table, so
// tables are counted: replacing a template's table leaves the rooms that share the old one a
// valid table until the last of them lets go.
struct RoomRecordTable {
  int32_t refs;
  int32_t count;
  uint8_t** records;  // into the data-file image, or into owned
  uint8_t* owned;     // count records when the table holds its own copies
};
RoomRecordTable* RoomRecordTable_Make(int32_t count);  // owned, zeroed records
RoomRecordTable* RoomRecordTable_Copy(const RoomRecordTable* source, int32_t extra);
RoomRecordTable* RoomRecordTable_Retain(RoomRecordTable* table);
void RoomRecordTable_Release(RoomRecordTable* table);

// The instance record as the room reads it; the two code words hold code-table slots.
struct RoomInstanceRecord {
  int32_t x, y, objectIndex, id, creationCodeSlot;
  float xscale, yscale, imageSpeed;
  int32_t imageIndex;
  uint32_t colour;
  float rotation;
  int32_t preCreateCodeSlot;
};
RoomInstanceRecord RoomRecord_Instance(const uint8_t* record);
void RoomRecord_PutInstance(uint8_t* record, const RoomInstanceRecord& r);

// An intrusive list of instances through their room links.
struct RoomInstances {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  int32_t deleteMode = 1;

  void Append(CInstance* instance);
  void Unlink(CInstance* instance);  // nothing unless the instance is linked here
  bool Contains(const CInstance* instance) const;  // walks the list
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  void Clear();
  // Fills this room from the record at recordOffset of the image; false, with the room reset,
  // when a list or record lies outside the chunk or a code index cannot be bound.
  bool LoadFromRecord(uint8_t* image, uint32_t imageSize, uint32_t chunkBegin, uint32_t chunkEnd,
                      uint32_t recordOffset, uint32_t version);
  void CopyFromTemplate(CRoom* source, bool clearFirst, bool createInstances);
  // Gives the room an owned empty record block: a room made at run time.
  void MakeEmptyRecords();

  CInstance* AddNewInstance(float x, float y, int32_t objectIndex);
  CInstance* AddNewInstanceAtDepth(float x, float y, float depth, int32_t objectIndex);
  // On the layer of that id, at its depth; null when the room has no such layer.
  CInstance* AddNewInstanceOnLayer(float x, float y, int32_t layerId, int32_t objectIndex);
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance, bool releaseRoot);
  void DetachInstance(CInstance* instance);
  void UnlinkInstance(CInstance* instance);
  void ClearActive();
  void ClearInactive();
  void CleanUpPersistent();

  void UpdateInstanceLists();
  void RemoveDestroyedInstances();
  void ScrollBackgrounds();

  // The room's sequence elements and effect layers, by id, each listed once.
  void AddSequenceElementId(int32_t id);
  void RemoveSequenceElementId(int32_t id);
  void AddEffectLayerId(int32_t id);
  void RemoveEffectLayerId(int32_t id);
  void ClearEffectLayerIds() { effectLayerIds.clear(); }

  int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
  void ClearInstanceRecords();
  int32_t InstanceRecordCount() const { return instanceTable ? instanceTable->count : 0; }
  RoomInstanceRecord InstanceRecordAt(int32_t i) const;

  int32_t lastTileIndex = -1;
  char* caption = nullptr;
  int32_t speed = 30;
  int32_t width = 640;
  int32_t height = 480;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  RoomBackground* backgrounds = nullptr;  // ROOM_BACKGROUND_COUNT
  bool viewsEnabled = false;
  bool clearViewBackgrounds = false;
  bool clearDisplayBuffer = false;
  RoomView* views = nullptr;  // ROOM_VIEW_COUNT
  char* auxText = nullptr;
  CCode* creationCode = nullptr;
  bool physicsEnabled = false;
  int32_t gravityX = 0;
  int32_t gravityY = 0;
  float pixelsToMetres = 0.0f;
  CPhysicsWorld* physicsWorld = nullptr;  // owned through the physics seam
  RoomInstances active;
  RoomInstances inactive;
  std::vector<int32_t> templateInstanceIds;
  const uint8_t* record = nullptr;  // the ROOM record in the image; null for rooms made at run time
  uint32_t recordBase = 0;
  bool hasRecord = false;           // a record from the file or an owned record block
  int32_t tileCount = 0;
  std::vector<RoomTile> tiles;
  RoomRecordTable* tileTable = nullptr;
  RoomRecordTable* instanceTable = nullptr;
  char* name = nullptr;
  bool ownsRecords = false;
  uint32_t layerListOffset = 0;     // for the layer reader; 0 for none
  uint32_t sequenceListOffset = 0;  // for the sequence reader; 0 for none
  // The layers, their maps and the element cache: the layer subsystem's, through its seam.
  RoomLayerState* layerState = nullptr;
  std::vector<int32_t> sequenceElementIds;
  std::vector<int32_t> effectLayerIds;

 private:
  void ResetFields();
  void ReleaseRecords();
  CInstance* CreateFromRecord(const RoomInstanceRecord& r);
  void CreatePhysicsBody(CInstance* instance);
  RoomInstances& ListOf(const CInstance* instance);
};

// The current room, null between rooms. Setting it installs the room and instance seams.
CRoom* Room_Current();
void Room_SetCurrent(CRoom* room);
// Persistent instances carried from the room being left into the next; they are not created
// again from the next room's records.
std::vector<CInstance*>& Room_PersistentCarry();
// The layer name each carried instance takes along, "" for none (same order as the carry).
std::vector<std::string>& Room_PersistentCarryLayers();
// Instances destroyed and not yet removed from their room.
extern int32_t g_DestroyedInstanceCount;
// Installs the room seam and the instance seam.
void Room_InstallSeams();
// A code index the code table can bind (-1 is none).
bool Room_CodeBindable(int32_t index);
// True the first time a load reaches the instance record at that image offset: its code words
// still hold code indexes then.
bool Room_ClaimRecord(uint32_t offset);
bool Room_RecordRewritten(uint32_t offset);

// CRoom: the room record tables, the two instance lists, copying a template into a live room,
// the list update and the purge of destroyed instances, and the current room.
#include "engine/runner/rooms/room.h"

#include <cstring>

#include "engine/core/code.h"
#include "engine/core/double_convert.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/background_chunk_seam.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_camera_seam.h"
#include "engine/runner/rooms/room_effects_seam.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/runner/rooms/room_physics_seam.h"

int32_t g_DestroyedInstanceCount = 0;
const RoomLayerSeam* g_RoomLayerSeam = nullptr;
void (*g_RegisterLayerBuiltins)() = nullptr;
const RoomPhysicsSeam* g_RoomPhysicsSeam = nullptr;
const RoomParticleSeam* g_RoomParticleSeam = nullptr;
const RoomEffectsSeam* g_RoomEffectsSeam = nullptr;
const RoomCameraSeam* g_RoomCameraSeam = nullptr;

namespace {

CRoom* s_Current = nullptr;
std::vector<CInstance*> s_Carry;
std::vector<std::string> s_CarryLayers;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

void FreeText(char*& text) {
  VN_FREE(text);
  text = nullptr;
}

int32_t I32At(const uint8_t* p, uint32_t at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
float F32At(const uint8_t* p, uint32_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}

bool Carried(int32_t id) {
  for (CInstance* i : s_Carry)
    if (i && i->id == id) return true;
  return false;
}

// Clean Up on an instance whose room goes away: a raising event must not leave the destructor.
void CleanUpQuietly(CInstance* instance) {
  try {
    Event_Perform(instance, instance, EVENT_CLEANUP, 0);
  } catch (...) {
    g_ErrorConsole->Output("Clean Up event raised while its room was destroyed\n");
  }
}

}  // namespace

// --- Record tables -----------------------------------------------------------------------------

RoomRecordTable* RoomRecordTable_Make(int32_t count) {
  if (count < 0) count = 0;
  auto* t = static_cast<RoomRecordTable*>(VN_ALLOC_CLEAR(sizeof(RoomRecordTable)));
  t->refs = 1;
  t->count = count;
  if (count > 0) {
    t->records = static_cast<uint8_t**>(VN_ALLOC_CLEAR(static_cast<size_t>(count) * sizeof(uint8_t*)));
    t->owned = static_cast<uint8_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(count) * ROOM_RECORD_SIZE));
    for (int32_t i = 0; i < count; ++i) t->records[i] = t->owned + static_cast<size_t>(i) * ROOM_RECORD_SIZE;
  }
  return t;
}

RoomRecordTable* RoomRecordTable_Copy(const RoomRecordTable* source, int32_t extra) {
  const int32_t have = source ? source->count : 0;
  RoomRecordTable* t = RoomRecordTable_Make(have + extra);
  for (int32_t i = 0; i < have; ++i) std::memcpy(t->records[i], source->records[i], ROOM_RECORD_SIZE);
  return t;
}

RoomRecordTable* RoomRecordTable_Retain(RoomRecordTable* table) {
  if (table) ++table->refs;
  return table;
}

void RoomRecordTable_Release(RoomRecordTable* table) {
  if (!table || --table->refs > 0) return;
  VN_FREE(table->records);
  VN_FREE(table->owned);
  VN_FREE(table);
}

RoomInstanceRecord RoomRecord_Instance(const uint8_t* p) {
  RoomInstanceRecord r;
  r.x = I32At(p, 0);
  r.y = I32At(p, 4);
  r.objectIndex = I32At(p, 8);
  r.id = I32At(p, 12);
  r.creationCodeSlot = I32At(p, 16);
  r.xscale = F32At(p, 20);
  r.yscale = F32At(p, 24);
  r.imageSpeed = F32At(p, 28);
  r.imageIndex = I32At(p, 32);
  r.colour = static_cast<uint32_t>(I32At(p, 36));
  r.rotation = F32At(p, 40);
  r.preCreateCodeSlot = I32At(p, 44);
  return r;
}

void RoomRecord_PutInstance(uint8_t* p, const RoomInstanceRecord& r) {
  const int32_t ints[] = {r.x, r.y, r.objectIndex, r.id, r.creationCodeSlot};
  std::memcpy(p, ints, sizeof ints);
  std::memcpy(p + 20, &r.xscale, 4);
  std::memcpy(p + 24, &r.yscale, 4);
  std::memcpy(p + 28, &r.imageSpeed, 4);
  std::memcpy(p + 32, &r.imageIndex, 4);
  std::memcpy(p + 36, &r.colour, 4);
  std::memcpy(p + 40, &r.rotation, 4);
  std::memcpy(p + 44, &r.preCreateCodeSlot, 4);
}

// --- Instance lists ----------------------------------------------------------------------------

void RoomInstances::Append(CInstance* instance) {
  instance->roomNext = nullptr;
  instance->roomPrevious = last;
  if (last) last->roomNext = instance;
  else first = instance;
  last = instance;
  ++count;
}

void RoomInstances::Unlink(CInstance* instance) {
  if (instance->roomPrevious ? instance->roomPrevious->roomNext != instance : first != instance) return;
  if (instance->roomPrevious) instance->roomPrevious->roomNext = instance->roomNext;
  else first = instance->roomNext;
  if (instance->roomNext) instance->roomNext->roomPrevious = instance->roomPrevious;
  else last = instance->roomPrevious;
  instance->roomNext = instance->roomPrevious = nullptr;
  --count;
}

bool RoomInstances::Contains(const CInstance* instance) const {
  for (const CInstance* i = first; i; i = i->roomNext)
    if (i == instance) return true;
  return false;
}

// --- The room ----------------------------------------------------------------------------------

CRoom::CRoom() {
  backgrounds = new RoomBackground[ROOM_BACKGROUND_COUNT];
  views = new RoomView[ROOM_VIEW_COUNT];
  Clear();
}

CRoom::~CRoom() {
  CRoom* saved = s_Current;
  s_Current = this;
  if (physicsWorld && g_RoomPhysicsSeam && g_RoomPhysicsSeam->destroyWorld) g_RoomPhysicsSeam->destroyWorld(this);
  // A live room's own cameras go with it (a persistent room's outlive its ends, not the room).
  if (Data_NewFormat() && views && g_RoomCameraSeam && g_RoomCameraSeam->releaseRoomCamera)
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) g_RoomCameraSeam->releaseRoomCamera(views[i].cameraId);
  if (Data_NewFormat()) {
    for (CInstance* i = active.first; i;) {
      CInstance* following = i->roomNext;
      if (!(i->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT |
                        INSTANCE_FLAG_EVENTS_DONE))) {
        i->flags |= INSTANCE_FLAG_EVENTS_DONE;
        CleanUpQuietly(i);
      }
      i = following;
    }
    for (CInstance* i = inactive.first; i;) {
      CInstance* following = i->roomNext;
      if (!(i->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_EVENTS_DONE))) {
        i->flags |= INSTANCE_FLAG_EVENTS_DONE;
        CleanUpQuietly(i);
      }
      i = following;
    }
    for (CInstance* carried : s_Carry)
      if (carried && (active.Contains(carried) || inactive.Contains(carried))) DetachInstance(carried);
  }
  s_Current = saved == this ? nullptr : saved;
  Clear();
  ROOM_LAYERS(disposeRoom, this);
  FreeText(name);
  delete[] backgrounds;
  delete[] views;
}

void CRoom::ResetFields() {
  lastTileIndex = -1;
  FreeText(caption);
  speed = 30;
  width = 640;
  height = 480;
  persistent = false;
  colour = 0xC0C0C0;
  showColour = true;
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) backgrounds[i] = RoomBackground{};
  viewsEnabled = false;
  clearViewBackgrounds = false;
  clearDisplayBuffer = false;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) views[i] = RoomView{};
  FreeText(auxText);
  creationCode = nullptr;
  physicsEnabled = false;
  gravityX = gravityY = 0;
  pixelsToMetres = 0.0f;
  templateInstanceIds.clear();
  tileCount = 0;
  tiles.clear();
  layerListOffset = sequenceListOffset = 0;
}

void CRoom::ReleaseRecords() {
  RoomRecordTable_Release(instanceTable);
  RoomRecordTable_Release(tileTable);
  instanceTable = tileTable = nullptr;
  record = nullptr;
  recordBase = 0;
  hasRecord = false;
}

void CRoom::Clear() {
  ResetFields();
  ClearActive();
  ClearInactive();
  ROOM_LAYERS(clearAll, this);
  sequenceElementIds.clear();
  effectLayerIds.clear();
  ReleaseRecords();
  CollisionTree_Rebuild(true);
  g_CollisionAllInTree = false;
}

void CRoom::MakeEmptyRecords() {
  ReleaseRecords();
  ownsRecords = true;
  hasRecord = true;
  instanceTable = RoomRecordTable_Make(0);
  tileTable = RoomRecordTable_Make(0);
}

bool CRoom::LoadFromRecord(uint8_t* image, uint32_t imageSize, uint32_t chunkBegin, uint32_t chunkEnd,
                           uint32_t at, uint32_t version) {
  Clear();
  const ChunkView chunk{image, imageSize, chunkBegin, chunkEnd};
  // The record reaches its physics fields from version 6 on, its layer and sequence lists with
  // the record versions that hold them.
  uint32_t size = version >= 6 ? 88 : 56;
  if (!chunk.Fits(at, 1, 40)) return false;
  const int16_t recordVersion = static_cast<int16_t>(image[at + 38] | image[at + 39] << 8);
  if (recordVersion >= 2) size = 92;
  if (recordVersion >= 3) size = 96;
  if (!chunk.Fits(at, 1, size)) return false;
  const uint8_t* p = image + at;
  const char *nameText, *captionText;
  if (!chunk.Text(static_cast<uint32_t>(I32At(p, 0)), &nameText) || !nameText) return false;
  if (!chunk.Text(static_cast<uint32_t>(I32At(p, 4)), &captionText)) return false;
  const int32_t code = I32At(p, 32);
  if (!Room_CodeBindable(code)) return false;

  // Lists first: nothing is made until the whole record is known to fit.
  uint32_t lists[4], counts[4];
  const uint32_t recordSizes[4] = {40, 56, ROOM_RECORD_SIZE, ROOM_RECORD_SIZE};
  for (int32_t l = 0; l < 4; ++l) {
    lists[l] = static_cast<uint32_t>(I32At(p, 40 + 4 * l));
    counts[l] = 0;
    if (lists[l] == 0) continue;
    if (!chunk.PointerList(lists[l], &counts[l]) || counts[l] > uint32_t{INT32_MAX}) return false;
    for (uint32_t i = 0; i < counts[l]; ++i) {
      uint32_t entry;
      chunk.U32(uint64_t{lists[l]} + 4 + uint64_t{i} * 4, &entry);
      if (entry == 0) {
        if (l >= 2) return false;  // instance and tile tables have no empty entries
        continue;
      }
      if (!chunk.Fits(entry, 1, recordSizes[l])) return false;
      if (l == 2 && !Room_RecordRewritten(entry)) {
        const RoomInstanceRecord r = RoomRecord_Instance(image + entry);
        if (!Room_CodeBindable(r.creationCodeSlot) || !Room_CodeBindable(r.preCreateCodeSlot)) return false;
      }
    }
  }

  record = p;
  recordBase = chunkBegin;
  hasRecord = true;
  FreeText(name);
  name = CopyText(nameText);
  caption = CopyText(captionText);
  width = I32At(p, 8);
  height = I32At(p, 12);
  speed = I32At(p, 16);
  persistent = I32At(p, 20) != 0;
  colour = static_cast<uint32_t>(I32At(p, 24));
  showColour = I32At(p, 28) != 0;
  auxText = CopyText("");
  if (code != -1) creationCode = new CCode(code, 0);
  const uint16_t flags = static_cast<uint16_t>(p[36] | p[37] << 8);
  viewsEnabled = flags & 1;
  clearViewBackgrounds = (flags & 2) != 0;
  clearDisplayBuffer = !(flags & 4);
  if (version >= 6) {
    physicsEnabled = I32At(p, 56) != 0;
    // Any float may stand in a file: NaN and huge values are clamped, not cast.
    gravityX = Double_TruncateToInt32Saturating(F32At(p, 76));
    gravityY = Double_TruncateToInt32Saturating(F32At(p, 80));
    pixelsToMetres = F32At(p, 84);
  }
  auto entryAt = [&](int32_t l, uint32_t i) {
    uint32_t entry;
    chunk.U32(uint64_t{lists[l]} + 4 + uint64_t{i} * 4, &entry);
    return entry;
  };
  for (uint32_t i = 0; i < counts[0] && i < ROOM_BACKGROUND_COUNT; ++i) {
    const uint32_t e = entryAt(0, i);
    if (!e) continue;
    const uint8_t* b = image + e;
    RoomBackground& bg = backgrounds[i];
    bg.visible = I32At(b, 0) != 0;
    bg.foreground = I32At(b, 4) != 0;
    bg.index = I32At(b, 8);
    bg.x = static_cast<float>(I32At(b, 12));
    bg.y = static_cast<float>(I32At(b, 16));
    bg.tileX = I32At(b, 20) != 0;
    bg.tileY = I32At(b, 24) != 0;
    bg.speedX = static_cast<float>(I32At(b, 28));
    bg.speedY = static_cast<float>(I32At(b, 32));
    bg.blend = 0xFFFFFF;
    bg.alpha = 1.0f;
    int32_t bw = 0, bh = 0;
    if (I32At(b, 36) != 0 && g_DataBackgroundSeam.size && g_DataBackgroundSeam.size(bg.index, &bw, &bh)) {
      if (bw > 0) bg.xscale = static_cast<float>(width) / static_cast<float>(bw);
      if (bh > 0) bg.yscale = static_cast<float>(height) / static_cast<float>(bh);
    }
  }
  for (uint32_t i = 0; i < counts[1] && i < ROOM_VIEW_COUNT; ++i) {
    const uint32_t e = entryAt(1, i);
    if (!e) continue;
    const uint8_t* v = image + e;
    RoomView& view = views[i];
    view.visible = I32At(v, 0) != 0;
    view.viewX = static_cast<float>(I32At(v, 4));
    view.viewY = static_cast<float>(I32At(v, 8));
    view.viewWidth = static_cast<float>(I32At(v, 12));
    view.viewHeight = static_cast<float>(I32At(v, 16));
    view.portX = I32At(v, 20);
    view.portY = I32At(v, 24);
    view.portWidth = I32At(v, 28);
    view.portHeight = I32At(v, 32);
    view.borderX = I32At(v, 36);
    view.borderY = I32At(v, 40);
    view.speedX = I32At(v, 44);
    view.speedY = I32At(v, 48);
    view.follow = I32At(v, 52);
    view.angle = 0.0f;
    if (Data_NewFormat() && g_RoomCameraSeam && g_RoomCameraSeam->createFromView)
      view.cameraId = g_RoomCameraSeam->createFromView(view);
  }
  if (counts[2] > 0) {
    instanceTable = RoomRecordTable_Make(0);
    instanceTable->count = static_cast<int32_t>(counts[2]);
    instanceTable->records =
        static_cast<uint8_t**>(VN_ALLOC_CLEAR(size_t{counts[2]} * sizeof(uint8_t*)));
    for (uint32_t i = 0; i < counts[2]; ++i) {
      const uint32_t e = entryAt(2, i);
      uint8_t* r = image + e;
      instanceTable->records[i] = r;
      // The code words become slots of the code table, once per record however many lists
      // name it. Records that overlap may have had a word rewritten already: what no longer
      // names code gets no code.
      if (!Room_ClaimRecord(e)) continue;
      RoomInstanceRecord rec = RoomRecord_Instance(r);
      rec.creationCodeSlot = Code_Add(Room_CodeBindable(rec.creationCodeSlot) ? rec.creationCodeSlot : -1, 0);
      rec.preCreateCodeSlot = Code_Add(Room_CodeBindable(rec.preCreateCodeSlot) ? rec.preCreateCodeSlot : -1, 0);
      RoomRecord_PutInstance(r, rec);
    }
  } else if (lists[2] != 0) {
    std::memset(image + at + 48, 0, 4);
  }
  tileTable = RoomRecordTable_Make(0);
  if (counts[3] > 0) {
    tileTable->count = static_cast<int32_t>(counts[3]);
    tileTable->records = static_cast<uint8_t**>(VN_ALLOC_CLEAR(size_t{counts[3]} * sizeof(uint8_t*)));
    for (uint32_t i = 0; i < counts[3]; ++i) tileTable->records[i] = image + entryAt(3, i);
  }
  tileCount = static_cast<int32_t>(counts[3]);
  if (recordVersion >= 2) layerListOffset = static_cast<uint32_t>(I32At(p, 88));
  if (recordVersion >= 3) sequenceListOffset = static_cast<uint32_t>(I32At(p, 92));
  return true;
}

RoomInstanceRecord CRoom::InstanceRecordAt(int32_t i) const {
  if (!instanceTable || i < 0 || i >= instanceTable->count) return RoomInstanceRecord{0, 0, -1, 0, -1, 1, 1, 1, 0, 0, 0, -1};
  return RoomRecord_Instance(instanceTable->records[i]);
}

RoomInstances& CRoom::ListOf(const CInstance* in) {
  return (in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST) ? inactive : active;
}

CInstance* CRoom::CreateFromRecord(const RoomInstanceRecord& r) {
  auto* in = new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.objectIndex, true);
  in->creationCode = Code_Get(r.creationCodeSlot);
  in->preCreateCode = Code_Get(r.preCreateCodeSlot);
  in->xscale = r.xscale;
  in->yscale = r.yscale;
  in->imageSpeed = r.imageSpeed;
  in->imageIndex = static_cast<float>(r.imageIndex);
  in->blend = r.colour & 0xFFFFFF;
  in->alpha = static_cast<float>(r.colour >> 24) / 255.0f;
  in->angle = r.rotation;
  in->UpdateSimpleDrawFlag();
  g_EventObject = in->objectIndex;
  // The layer that holds its element in this room; none, and it stays off layers.
  if (g_RoomLayerSeam && g_RoomLayerSeam->instanceLayerId && g_RoomLayerSeam->addInstanceToLayer) {
    const int32_t layer = g_RoomLayerSeam->instanceLayerId(this, r.id);
    if (layer != -1) g_RoomLayerSeam->addInstanceToLayer(this, layer, in);
  }
  GC_AddRootObject(in);
  active.Append(in);
  InstanceIdTable_Add(in);
  CollisionTree_EnsureInstance(in);
  templateInstanceIds.push_back(r.id);
  g_ActiveListDirty = true;
  CreatePhysicsBody(in);
  return in;
}

void CRoom::CopyFromTemplate(CRoom* t, bool clearFirst, bool createInstances) {
  if (clearFirst) Clear();
  if (!t) return;
  FreeText(caption);
  caption = CopyText(t->caption);
  width = t->width;
  height = t->height;
  speed = t->speed;
  persistent = t->persistent;
  colour = t->colour;
  showColour = t->showColour;
  FreeText(auxText);
  auxText = CopyText(t->auxText);
  creationCode = t->creationCode;
  physicsEnabled = t->physicsEnabled;
  gravityX = t->gravityX;
  gravityY = t->gravityY;
  pixelsToMetres = t->pixelsToMetres;
  // Before the instances: those with physics data bind their bodies as they are made.
  if (!physicsWorld && g_RoomPhysicsSeam && g_RoomPhysicsSeam->createWorld) g_RoomPhysicsSeam->createWorld(this, t);
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) backgrounds[i] = t->backgrounds[i];
  viewsEnabled = t->viewsEnabled;
  clearViewBackgrounds = t->clearViewBackgrounds;
  clearDisplayBuffer = t->clearDisplayBuffer;
  const bool cloneCameras = Data_NewFormat() && g_RoomCameraSeam && g_RoomCameraSeam->cloneCamera;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const int32_t camera = views[i].cameraId;
    views[i] = t->views[i];
    // Cameras are cloned, never shared: a live room's clones go when it ends.
    views[i].cameraId = cloneCameras ? g_RoomCameraSeam->cloneCamera(t->views[i].cameraId, createInstances) : camera;
  }
  layerListOffset = t->layerListOffset;
  sequenceListOffset = t->sequenceListOffset;
  ROOM_LAYERS(copyAll, this, t);

  RoomRecordTable* instances;
  RoomRecordTable* tileRecords;
  if (ownsRecords) {
    instances = RoomRecordTable_Copy(t->instanceTable, 0);
    tileRecords = RoomRecordTable_Copy(t->tileTable, 0);
    record = nullptr;
  } else {
    instances = RoomRecordTable_Retain(t->instanceTable);
    tileRecords = RoomRecordTable_Retain(t->tileTable);
    record = t->record;
    recordBase = t->recordBase;
  }
  RoomRecordTable_Release(instanceTable);
  RoomRecordTable_Release(tileTable);
  instanceTable = instances;
  tileTable = tileRecords;
  hasRecord = t->hasRecord;

  if (createInstances && t->hasRecord && instanceTable) {
    templateInstanceIds.reserve(static_cast<size_t>(instanceTable->count));
    for (int32_t i = 0; i < instanceTable->count; ++i) {
      const RoomInstanceRecord r = RoomRecord_Instance(instanceTable->records[i]);
      if (r.objectIndex < 0 || Carried(r.id)) continue;
      CreateFromRecord(r);
    }
  }
  if (createInstances) {
    tiles.clear();
    const int32_t n = tileTable ? tileTable->count : 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* p = tileTable->records[i];
      const uint32_t c = static_cast<uint32_t>(I32At(p, 44));
      tiles.push_back(RoomTile{static_cast<float>(I32At(p, 0)), static_cast<float>(I32At(p, 4)), I32At(p, 8),
                               I32At(p, 12), I32At(p, 16), I32At(p, 20), I32At(p, 24),
                               static_cast<float>(I32At(p, 28)), I32At(p, 32), F32At(p, 36), F32At(p, 40),
                               static_cast<int32_t>(c & 0xFFFFFF), static_cast<float>(c >> 24) / 255.0f, true});
    }
    tileCount = static_cast<int32_t>(tiles.size());
  } else if (!ownsRecords) {
    tiles = t->tiles;
    tileCount = t->tileCount;
  }

  // A template that holds live instances hands copies of them on.
  const int32_t internal = Object_InternalIndex();
  for (RoomInstances* list : {&t->active, &t->inactive}) {
    for (CInstance* s = list->first; s; s = s->roomNext) {
      auto* copy = new CInstance(s->x, s->y, s->id, internal, false);
      copy->CopyFrom(s, list == &t->active);
      GC_AddRootObject(copy);
      if (list == &t->active) {
        active.Append(copy);
        g_ActiveListDirty = true;
      } else {
        copy->flags |= INSTANCE_FLAG_ON_INACTIVE_LIST;
        inactive.Append(copy);
      }
      InstanceIdTable_Add(copy);
    }
  }
}

CInstance* CRoom::AddNewInstance(float x, float y, int32_t objectIndex) {
  auto* in = new CInstance(x, y, Instance_NextId(), objectIndex, true);
  AddInstance(in);
  CreatePhysicsBody(in);
  return in;
}

void CRoom::CreatePhysicsBody(CInstance* in) {
  if (physicsWorld && in->objectDef && in->objectDef->usesPhysics && g_RoomPhysicsSeam && g_RoomPhysicsSeam->createBody)
    g_RoomPhysicsSeam->createBody(this, in);
}

CInstance* CRoom::AddNewInstanceAtDepth(float x, float y, float depth, int32_t objectIndex) {
  // The depth first: it picks the instance's layer.
  auto* in = new CInstance(x, y, Instance_NextId(), objectIndex, true);
  in->depth = depth;
  AddInstance(in);
  return in;
}

CInstance* CRoom::AddNewInstanceOnLayer(float x, float y, int32_t layerId, int32_t objectIndex) {
  int32_t depth = 0;
  if (!g_RoomLayerSeam || !g_RoomLayerSeam->layerDepth || !g_RoomLayerSeam->layerDepth(this, layerId, &depth))
    return nullptr;
  auto* in = new CInstance(x, y, Instance_NextId(), objectIndex, true);
  in->depth = static_cast<float>(depth);
  in->layerId = layerId;
  AddInstance(in);
  return in;
}

void CRoom::AddInstance(CInstance* in) {
  GC_AddRootObject(in);
  active.Append(in);
  g_ActiveListDirty = true;
  InstanceIdTable_Add(in);
  ROOM_LAYERS(addInstanceToRoom, this, in);
  // An object whose ancestor is already in the index joins it too.
  if (CObjectDef* def = in->objectDef) {
    for (CObjectDef* a = def->parent; a; a = a->parent)
      if (a->flags & (OBJECT_FLAG_COLLISION_EVENT | OBJECT_FLAG_IN_TREE)) {
        def->flags |= OBJECT_FLAG_IN_TREE;
        break;
      }
  }
  CollisionTree_EnsureInstance(in);
}

void CRoom::RemoveInstance(CInstance* in, bool releaseRoot) {
  ROOM_LAYERS(removeInstance, this, in);
  InstanceIdTable_Remove(in);
  // The list flag, not the deactivated flag: the two differ until the next list update.
  ListOf(in).Unlink(in);
  in->Unlink();
  if (releaseRoot) GC_RemoveRootObject(in);
}

void CRoom::DetachInstance(CInstance* in) {
  const int32_t object = in->objectIndex;
  RemoveInstance(in, false);
  in->objectIndex = object;
}

void CRoom::UnlinkInstance(CInstance* in) {
  ListOf(in).Unlink(in);
  GC_RemoveRootObject(in);
}

void CRoom::ClearActive() {
  while (CInstance* in = active.first) {
    ROOM_LAYERS(removeInstance, this, in);
    active.Unlink(in);
    InstanceIdTable_Remove(in);
    in->Unlink();
    GC_RemoveRootObject(in);
  }
}

void CRoom::ClearInactive() {
  while (CInstance* in = inactive.first) {
    ROOM_LAYERS(removeInstance, this, in);
    inactive.Unlink(in);
    InstanceIdTable_Remove(in);
    in->Unlink();
    GC_RemoveRootObject(in);
  }
}

void CRoom::CleanUpPersistent() {
  // The destructor leaves persistent instances alone; at game end they get their Clean Up here,
  // once, wherever they wait.
  if (!Data_NewFormat()) return;
  for (RoomInstances* list : {&active, &inactive}) {
    for (CInstance* in = list->first; in;) {
      CInstance* following = in->roomNext;
      if ((in->flags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_EVENTS_DONE)) ==
          INSTANCE_FLAG_PERSISTENT) {
        in->flags |= INSTANCE_FLAG_EVENTS_DONE;
        CleanUpQuietly(in);
      }
      in = following;
    }
  }
}

void CRoom::UpdateInstanceLists() {
  for (CInstance* in = inactive.first; in;) {
    CInstance* following = in->roomNext;
    if (!(in->flags & INSTANCE_FLAG_DEACTIVATED)) {
      inactive.Unlink(in);
      active.Append(in);
      in->flags &= ~INSTANCE_FLAG_ON_INACTIVE_LIST;
      if (in->objectDef) Object_AddInstance(in->objectDef, in);
      ROOM_LAYERS(refreshInstance, this, in);
    }
    in = following;
  }
  for (CInstance* in = active.first; in;) {
    CInstance* following = in->roomNext;
    if (in->flags & INSTANCE_FLAG_DEACTIVATED) {
      active.Unlink(in);
      inactive.Append(in);
      if (in->objectDef) Object_RemoveInstance(in->objectDef, in);
      in->flags |= INSTANCE_FLAG_ON_INACTIVE_LIST;
      ROOM_LAYERS(refreshInstance, this, in);
    }
    in = following;
  }
}

void CRoom::RemoveDestroyedInstances() {
  const bool mass = g_DestroyedInstanceCount > ROOM_MASS_DESTROY;
  if (mass) {  // entries are not removed one by one: the index is rebuilt afterwards
    delete g_CollisionTree;
    g_CollisionTree = nullptr;
  }
  for (RoomInstances* list : {&active, &inactive}) {
    if (g_DestroyedInstanceCount <= 0) break;
    for (CInstance* in = list->first; in;) {
      CInstance* following = in->roomNext;
      if (in->flags & INSTANCE_FLAG_DESTROYED) {
        InstancePending_Remove(INSTANCE_PENDING_DEPTH_CHANGES, in);
        ROOM_LAYERS(removeInstance, this, in);
        InstanceIdTable_Remove(in);
        list->Unlink(in);
        in->Unlink();
        GC_RemoveRootObject(in);
        --g_DestroyedInstanceCount;
      }
      in = following;
    }
  }
  if (mass) CollisionTree_Rebuild(false);
  g_DestroyedInstanceCount = 0;
}

void CRoom::ScrollBackgrounds() {
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) {
    backgrounds[i].x += backgrounds[i].speedX;
    backgrounds[i].y += backgrounds[i].speedY;
  }
}

namespace {
void AddId(std::vector<int32_t>& ids, int32_t id) {
  for (int32_t i : ids)
    if (i == id) return;
  ids.push_back(id);
}
void RemoveId(std::vector<int32_t>& ids, int32_t id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) {
      ids[i] = ids.back();  // order does not matter
      ids.pop_back();
      return;
    }
}
}  // namespace

void CRoom::AddSequenceElementId(int32_t id) { AddId(sequenceElementIds, id); }
void CRoom::RemoveSequenceElementId(int32_t id) { RemoveId(sequenceElementIds, id); }
void CRoom::AddEffectLayerId(int32_t id) { AddId(effectLayerIds, id); }
void CRoom::RemoveEffectLayerId(int32_t id) { RemoveId(effectLayerIds, id); }

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex) {
  RoomRecordTable* grown = RoomRecordTable_Copy(instanceTable, 1);
  RoomInstanceRecord r{};
  r.x = static_cast<int32_t>(x);
  r.y = static_cast<int32_t>(y);
  r.objectIndex = objectIndex;
  r.id = Instance_NextId();
  // No code: a record added at run time must not run another instance's creation code.
  r.creationCodeSlot = -1;
  r.preCreateCodeSlot = -1;
  r.xscale = r.yscale = r.imageSpeed = 1.0f;
  r.colour = 0xFFFFFFFF;
  RoomRecord_PutInstance(grown->records[grown->count - 1], r);
  RoomRecordTable_Release(instanceTable);  // rooms sharing the old table keep it
  instanceTable = grown;
  hasRecord = true;
  return r.id;
}

void CRoom::ClearInstanceRecords() {
  RoomRecordTable_Release(instanceTable);
  instanceTable = nullptr;
}

// --- The current room --------------------------------------------------------------------------

CRoom* Room_Current() { return s_Current; }

void Room_SetCurrent(CRoom* room) {
  Room_InstallSeams();
  s_Current = room;
}

std::vector<CInstance*>& Room_PersistentCarry() { return s_Carry; }
std::vector<std::string>& Room_PersistentCarryLayers() { return s_CarryLayers; }

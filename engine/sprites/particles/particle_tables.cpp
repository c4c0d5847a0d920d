// The type and system tables, emitters, and systems' places on room layers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/console.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particle_internal.h"
#include "engine/sprites/particles/particles.h"

namespace particles {

std::vector<CParticleType*> g_Types;
std::vector<CParticleSystem*> g_Systems;
int32_t g_LiveEmitters = 0;

namespace {

std::vector<int32_t> s_PendingDepth;
std::vector<std::string> s_SavedNames;
std::vector<bool> s_HasSavedName;

template <typename T>
int32_t FreeSlot(std::vector<T*>& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return static_cast<int32_t>(i);
  table.push_back(nullptr);  // a full table grows by one
  return static_cast<int32_t>(table.size() - 1);
}

template <typename T>
int32_t Counts(const std::vector<T*>& table, int32_t* highest, int32_t* length) {
  int32_t n = 0, top = -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i]) {
      ++n;
      top = static_cast<int32_t>(i);
    }
  if (highest) *highest = top;
  if (length) *length = static_cast<int32_t>(table.size());
  return n;
}

int32_t Trunc(float depth) { return static_cast<int32_t>(std::trunc(depth)); }

// A new element for the system, added to the current room at that depth on a dynamic layer;
// its id, or -1 (the element given back).
int32_t AddAtDepth(int32_t index, int32_t depth) {
  CRoom* room = Room_Current();
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  if (!e) return -1;
  e->systemId = index;
  const int32_t id = room ? Layer_AddElementAtDepth(room, depth, e, true, true) : -1;
  if (id == -1) ElementPool_Return(e);
  return id;
}

void DropElement(CParticleSystem* s) {
  if (s->element == -1) return;
  if (CRoom* room = Room_Current()) Layer_DestroyElement(room, s->element, true, false);
  s->element = -1;
}

void FreeEmitters(CParticleSystem* s) {
  for (CParticleEmitter* e : s->emitters) {
    if (e && e->exists) --g_LiveEmitters;
    delete e;
  }
  s->emitters.clear();
}

CParticleEmitter* EmitterOf(int32_t system, int32_t emitter) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
  return s->emitters[static_cast<size_t>(emitter)];
}

void ResetEmitter(CParticleEmitter* e) {
  e->number = 0;
  e->streamType = 0;
  e->xMin = e->xMax = e->yMin = e->yMax = 0;
  e->shape = 0;
  e->distribution = 0;
  e->mode = -1;
}

}  // namespace

void DestroySystemRecord(int32_t index, bool touchLayers) {
  CParticleSystem* s = g_Systems[static_cast<size_t>(index)];
  FreeEmitters(s);
  if (touchLayers && Layers_Active()) DropElement(s);
  delete s;
  g_Systems[static_cast<size_t>(index)] = nullptr;
}

void ForgetPendingAndNames() {
  s_PendingDepth.clear();
  s_SavedNames.clear();
  s_HasSavedName.clear();
}

}  // namespace particles

using namespace particles;

// --- Types ---------------------------------------------------------------------------------------

int32_t ParticleType_Create() {
  const int32_t index = FreeSlot(g_Types);
  g_Types[static_cast<size_t>(index)] = new CParticleType();
  return index;
}

CParticleType* ParticleType_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Types.size()) return nullptr;
  return g_Types[static_cast<size_t>(index)];
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
  CParticleType* t = ParticleType_Get(index);
  if (!t) return;
  // The additive flag and the last three colour parameters are kept.
  const bool additive = t->additive;
  const int32_t c3 = t->colour[3], c4 = t->colour[4], c5 = t->colour[5];
  *t = CParticleType();
  t->additive = additive;
  t->colour[3] = c3;
  t->colour[4] = c4;
  t->colour[5] = c5;
}

void ParticleType_Destroy(int32_t index) {
  CParticleType* t = ParticleType_Get(index);
  if (!t) return;
  delete t;
  g_Types[static_cast<size_t>(index)] = nullptr;
}

void ParticleType_DestroyAll() {
  for (CParticleType* t : g_Types) delete t;
  g_Types.clear();
  g_Types.shrink_to_fit();
  Effect_ForgetTypes();
}

int32_t ParticleType_GetCounts(int32_t* highest, int32_t* length) { return Counts(g_Types, highest, length); }

// --- Systems -------------------------------------------------------------------------------------

namespace {

int32_t Alloc(int32_t layerId, bool persistent, CLayerParticleElement* element) {
  const int32_t index = FreeSlot(g_Systems);
  auto* s = new CParticleSystem();
  g_Systems[static_cast<size_t>(index)] = s;
  s->element = -1;
  ParticleSystem_Clear(index, false);
  element->systemId = index;
  s->element = element->id;
  s->destroyAtRoomEnd = !persistent;
  if (layerId != -1) {
    CLayer* layer = nullptr;
    if (Layer_FindElement(Room_Current(), element->id, &layer) && layer) s->depth = static_cast<float>(layer->depth);
  }
  return index;
}

}  // namespace

int32_t ParticleSystem_CreateForElement(int32_t asset, CLayerParticleElement* element) {
  if (!element || !ParticleSystemAsset_Exists(asset)) return -1;
  const int32_t index = Alloc(-1, false, element);
  ParticleSystem_FillFromAsset(index, asset);
  return index;
}

int32_t ParticleSystem_CreateEmpty(int32_t layerId, bool persistent) {
  if (!Layers_Active()) return -1;
  CRoom* current = Room_Current();
  if (!current) return -1;
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  if (!e) return -1;
  if (layerId == -1) {
    if (Layer_AddElementAtDepth(current, 0, e, true, true) == -1) {
      ElementPool_Return(e);
      return -1;
    }
    return Alloc(-1, persistent, e);
  }
  CRoom* target = Layer_GetTargetRoom();
  CLayer* layer = target ? Layer_Find(target, layerId) : nullptr;
  if (!layer) {
    ElementPool_Return(e);
    return -1;
  }
  const int32_t id = target != current ? Layer_AddElementAtDepth(current, 0, e, true, true)
                                       : Layer_AddElement(current, layer, e, true);
  if (id == -1) {
    ElementPool_Return(e);
    return -1;
  }
  return Alloc(target != current ? -1 : layerId, persistent, e);
}

CParticleSystem* ParticleSystem_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Systems.size()) return nullptr;
  return g_Systems[static_cast<size_t>(index)];
}

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

void ParticleSystem_Clear(int32_t index, bool move) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  FreeEmitters(s);
  s->oldToNew = true;
  s->depth = 0;
  s->x = s->y = 0;
  s->autoUpdate = s->autoDraw = true;
  if (!move) return;
  CRoom* room = Room_Current();
  CLayer* layer = nullptr;
  if (room && s->element != -1 && Layer_FindElement(room, s->element, &layer) && layer && layer->depth == 0) return;
  DropElement(s);
  s->element = AddAtDepth(index, 0);
}

void ParticleSystem_Destroy(int32_t index) {
  if (!ParticleSystem_Get(index)) return;
  DestroySystemRecord(index, true);
}

void ParticleSystem_DestroyAll() {
  for (size_t i = 0; i < g_Systems.size(); ++i)
    if (g_Systems[i]) DestroySystemRecord(static_cast<int32_t>(i), true);
  g_Systems.clear();
  g_Systems.shrink_to_fit();
  ForgetPendingAndNames();
  Effect_ForgetSystems();
}

void ParticleSystem_SetDepth(int32_t index, float depth) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  s->depth = depth;
  for (int32_t pending : s_PendingDepth)
    if (pending == index) return;
  s_PendingDepth.push_back(index);
}

void ParticleSystem_ApplyDepth(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  DropElement(s);
  s->element = AddAtDepth(index, Trunc(s->depth));
}

void ParticleSystem_ApplyPendingDepths() {
  if (s_PendingDepth.empty()) return;
  std::vector<int32_t> list;
  list.swap(s_PendingDepth);
  for (int32_t index : list) ParticleSystem_ApplyDepth(index);
}

int32_t ParticleSystem_PendingDepthCount() { return static_cast<int32_t>(s_PendingDepth.size()); }

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s || !Layers_Active()) return;
  DropElement(s);
  CRoom* current = Room_Current();
  if (!current) return;
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  if (!e) return;
  e->systemId = index;
  CRoom* target = Layer_GetTargetRoom();
  CLayer* layer = target ? Layer_Find(target, layerId) : nullptr;
  if (layer && target == current) {
    const int32_t id = Layer_AddElement(current, layer, e, true);
    if (id == -1) {
      ElementPool_Return(e);
      return;
    }
    s->element = id;
    s->depth = static_cast<float>(layer->depth);
    return;
  }
  const int32_t id = Layer_AddElementAtDepth(current, Trunc(s->depth), e, true, true);
  if (id == -1) ElementPool_Return(e);
  s->element = id;
}

int32_t ParticleSystem_GetLayer(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s || s->element == -1) return -1;
  CLayer* layer = nullptr;
  if (!Layer_FindElement(Room_Current(), s->element, &layer) || !layer) return -1;
  return layer->id;
}

void ParticleSystem_SetPosition(int32_t index, float x, float y) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetAutoUpdate(int32_t index, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t index, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->autoDraw = on;
}

void ParticleSystem_ClearParticles(int32_t index) {
  if (CParticleSystem* s = ParticleSystem_Get(index))
    for (CParticleEmitter* e : s->emitters)
      if (e) e->particles.clear();
}

int32_t ParticleSystem_CountParticles(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return 0;
  int32_t n = 0;
  for (CParticleEmitter* e : s->emitters)
    if (e) n += static_cast<int32_t>(e->particles.size());
  return n;
}

int32_t ParticleSystem_GetCounts(int32_t* highest, int32_t* length) { return Counts(g_Systems, highest, length); }

void ParticleSystem_RoomEnd() {
  if (!Layers_Active()) return;
  s_SavedNames.assign(g_Systems.size(), std::string());
  s_HasSavedName.assign(g_Systems.size(), false);
  CRoom* room = Room_Current();
  for (size_t i = 0; i < g_Systems.size(); ++i) {
    CParticleSystem* s = g_Systems[i];
    if (!s) continue;
    CLayer* layer = nullptr;
    std::string name;
    bool named = false;
    if (s->element != -1) {
      if (room && Layer_FindElement(room, s->element, &layer) && layer && !layer->dynamic && layer->name) {
        name = layer->name;
        named = true;
      }
      DropElement(s);
    }
    if (s->destroyAtRoomEnd) {
      ParticleSystem_Destroy(static_cast<int32_t>(i));
      continue;
    }
    if (named) {
      s_SavedNames[i] = name;
      s_HasSavedName[i] = true;
    }
  }
}

void ParticleSystem_RoomStart() {
  if (!Layers_Active()) return;
  CRoom* room = Room_Current();
  for (size_t i = 0; i < g_Systems.size(); ++i) {
    CParticleSystem* s = g_Systems[i];
    if (!s || s->element != -1) continue;
    const int32_t index = static_cast<int32_t>(i);
    if (room && i < s_HasSavedName.size() && s_HasSavedName[i]) {
      CLayer* layer = Layer_FindByName(room, s_SavedNames[i].c_str());
      if (!layer) layer = Layer_Create(room, Trunc(s->depth), s_SavedNames[i].c_str());
      if (layer) {
        CLayerParticleElement* e = Layer_NewParticleSystemElement();
        if (e) {
          e->systemId = index;
          const int32_t id = Layer_AddElement(room, layer, e, true);
          if (id == -1) ElementPool_Return(e);
          s->element = id;
        }
      }
    }
    if (s->element == -1) s->element = AddAtDepth(index, Trunc(s->depth));
  }
  s_SavedNames.clear();
  s_HasSavedName.clear();
}

// --- Emitters ------------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot] && s->emitters[slot]->exists) ++slot;
  if (slot == s->emitters.size()) s->emitters.push_back(nullptr);
  delete s->emitters[slot];  // a destroyed emitter's remaining particles go with it
  auto* e = new CParticleEmitter();
  e->exists = true;
  ResetEmitter(e);
  s->emitters[slot] = e;
  ++g_LiveEmitters;
  return static_cast<int32_t>(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  CParticleEmitter* e = EmitterOf(system, emitter);
  if (!e || !e->exists) return;
  e->exists = false;
  --g_LiveEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system) {
  if (CParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
  CParticleEmitter* e = EmitterOf(system, emitter);
  return e && e->exists;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  CParticleEmitter* e = EmitterOf(system, emitter);
  if (e && e->exists) ResetEmitter(e);
}

void ParticleEmitter_Region(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape, int32_t distribution) {
  CParticleEmitter* e = EmitterOf(system, emitter);
  if (!e || !e->exists) return;
  e->xMin = xMin;
  e->xMax = xMax;
  e->yMin = yMin;
  e->yMax = yMax;
  e->shape = shape;
  e->distribution = distribution;
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  if (!ParticleSystem_Exists(system)) {
    g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  CParticleEmitter* e = EmitterOf(system, emitter);
  if (!e) {
    g_DebugConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  e->streamType = type;
  e->number = number;
}

int32_t ParticleEmitter_LiveCount() { return g_LiveEmitters; }

// --- Life of the runtime -------------------------------------------------------------------------

void Particles_Reset() {
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
}

void Particles_Shutdown() {
  for (size_t i = 0; i < g_Systems.size(); ++i)
    if (g_Systems[i]) DestroySystemRecord(static_cast<int32_t>(i), false);
  g_Systems.clear();
  g_Systems.shrink_to_fit();
  Effect_ForgetSystems();
  ParticleShapes_Free();
  ParticleType_DestroyAll();
  ForgetPendingAndNames();
  g_LiveEmitters = 0;
}

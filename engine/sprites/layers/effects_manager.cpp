// The effects manager and its place in the game's start, frame and room changes.
#include "engine/sprites/layers/effects_manager.h"

#include <cstring>
#include <string>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/draw/surface.h"
#include "engine/gpu/effects.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_effects_seam.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/layers/filter_host.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_effect.h"

EffectsManager g_EffectsManager;

namespace {

constexpr int32_t kTempSurfaceFormat = 6;  // surface_rgba8unorm

bool EffectLayerName(const char* name) {
  return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

void SetInt(EffectInstance* fx, const char* name, int32_t value) {
  RValue v{};
  RValueFromInt(&v, value);
  fx->SetHostMember(name, &v);
}

// One parameter of the room data as the host's member: a single value or an array.
void SetFromData(EffectInstance* fx, const LayerEffectParam& p) {
  if (!p.name || p.count <= 0 || !p.values) return;
  auto value = [&](int32_t i, RValue* out) {
    switch (p.kind) {
      case LAYER_EFFECT_PARAM_FLOAT: RValueFromReal(out, static_cast<const float*>(p.values)[i]); break;
      case LAYER_EFFECT_PARAM_INT: RValueFromInt(out, static_cast<const int32_t*>(p.values)[i]); break;
      case LAYER_EFFECT_PARAM_BOOL: RValueFromInt(out, static_cast<const uint8_t*>(p.values)[i] ? 1 : 0); break;
      default: {
        const char* sprite = static_cast<char* const*>(p.values)[i];
        RValueFromInt(out, sprite && g_EffectSpriteByName ? g_EffectSpriteByName(sprite) : -1);
      }
    }
  };
  RValue v{};
  if (p.count == 1) {
    value(0, &v);
  } else {
    v.kind = RVK_ARRAY;
    v.pArray = Array_CreateEmpty();
    if (Array_SetLength(v.pArray, p.count))
      for (int32_t i = 0; i < p.count; ++i) value(i, &v.pArray->items[i]);
  }
  fx->SetHostMember(p.name, &v);
  RValueDestroy(&v);
}

void StoreEffect(CRoom* room, CLayer* layer, EffectInstance* fx) {
  RValue v{};
  v.kind = RVK_STRUCT;
  v.pObj = fx;
  Layer_SetEffect(layer, &v);
  room->AddEffectLayerId(layer->id);
}

}  // namespace

void EffectsManager::Init() {
  if (m_initialised) return;
  if (m_self) GC_RemoveRootObject(m_self);
  RValue self{};
  RValueNewStruct(&self);
  m_self = self.pObj;
  GC_AddRootObject(m_self);
  for (int32_t i = 0, n = Room_GetCount(); i < n; ++i) {
    CRoom* room = Room_Find(i);
    RoomLayerState* state = room ? Layer_RoomStateIfAny(room) : nullptr;
    if (!state) continue;
    for (CLayer* l = state->head; l; l = l->next) {
      if (!l->effectInfo && EffectLayerName(l->name)) (void)Effects_GetInfo((std::string("_") + l->name).c_str());
      CreateLayerEffect(room, l);
    }
  }
  m_initialised = true;
}

void EffectsManager::CreateLayerEffect(CRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  if (const LayerEffectInfo* described = layer->effectInfo) {
    if (!described->typeName) return;
    EffectInstance* fx = Effects_CreateInstance(described->typeName, m_self);
    if (!fx) return;
    StoreEffect(room, layer, fx);
    for (int32_t i = 0; i < described->paramCount; ++i) SetFromData(fx, described->params[i]);
    SetInt(fx, "twAffectsSingleLayerOnly", described->singleLayer ? 1 : 0);
    return;
  }
  if (!EffectLayerName(layer->name) || RValueKindOf(&layer->effect) != RVK_UNDEFINED) return;
  EffectInstance* fx = Effects_CreateInstance((std::string("_") + layer->name).c_str(), m_self);
  if (!fx) return;
  StoreEffect(room, layer, fx);
  SetInt(fx, "twAffectsSingleLayerOnly", 0);
}

void EffectsManager::Step(CRoom* room) {
  if (!room) room = Room_Current();
  if (room) {
    const std::vector<int32_t> ids = room->effectLayerIds;  // a step may change the list
    for (int32_t id : ids) {
      CLayer* layer = Layer_Find(room, id);
      if (!layer) continue;
      layer->effectEnabled = layer->effectEnabledRequested;
      EffectInstance* fx = Effect_FromValue(&layer->effect);
      if (!layer->visible || !layer->effectEnabled || !fx || fx->lastStepped == m_frame) continue;
      fx->lastStepped = m_frame;
      Effect_CallMethod(fx->host, "step", 0, nullptr);
    }
  }
  for (size_t i = 0; i < m_pool.size();) {
    const TempSurface& t = m_pool[i];
    const bool recent = t.inUse || (t.releaseFrame >= 0 && m_frame - t.releaseFrame <= 1);
    if (recent && GR_Surface_Exists(t.surface)) {
      ++i;
      continue;
    }
    if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
    m_pool[i] = m_pool.back();
    m_pool.pop_back();
  }
  ++m_frame;
}

void EffectsManager::Clear() {
  for (int32_t i = 0, n = Room_GetCount(); i < n; ++i) {
    CRoom* room = Room_Find(i);
    if (!room) continue;
    RValue none{};
    none.kind = RVK_UNDEFINED;
    for (int32_t id : room->effectLayerIds)
      if (CLayer* layer = Layer_Find(room, id)) Layer_SetEffect(layer, &none);
    room->ClearEffectLayerIds();
  }
  if (m_self) GC_RemoveRootObject(m_self);
  m_self = nullptr;
  for (const TempSurface& t : m_pool)
    if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
  m_pool.clear();
  // A restarted game attaches its layers' effects again.
  m_initialised = false;
}

int32_t EffectsManager::AcquireTempSurface(int32_t width, int32_t height) {
  for (TempSurface& t : m_pool)
    if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
      t.inUse = true;
      return t.surface;
    }
  const int32_t id = GR_Surface_Create(width, height, -1, kTempSurfaceFormat);
  if (id < 0) return -1;
  if (m_pool.size() == m_pool.capacity()) m_pool.reserve(m_pool.empty() ? 1 : m_pool.capacity() * 2);
  m_pool.push_back(TempSurface{width, height, id, true, -1});
  return id;
}

void EffectsManager::ReleaseTempSurface(int32_t surface) {
  for (TempSurface& t : m_pool) {
    if (t.surface != surface) continue;
    if (!t.inUse) {
      g_DebugConsole->Output("Trying to release temp surface %d which isn't in use\n", surface);
      continue;
    }
    t.inUse = false;
    t.releaseFrame = m_frame;
  }
}

void Effect_CallMethod(KXObjectBase* host, const char* name, int argc, RValue* args) {
  if (!host || !name) return;
  const int32_t id = VarName_Find(name);
  if (id < 0) return;
  const RValue* member = host->slots && id < host->slotCount ? &host->slots[id] : host->FindHashedVariable(id);
  if (!member) return;
  RValue method{};
  RValueAssign(&method, member);  // the call may move the host's members
  RValue result{};
  result.kind = RVK_UNDEFINED;
  Method_CallIfMethod(host, host, &result, &method, argc, args);
  RValueDestroy(&result);
  RValueDestroy(&method);
}

void Effects_BroadcastRoomEvent(const char* method, CRoom* room, bool visibleOnly) {
  if (!room) room = Room_Current();
  if (!room) return;
  const std::vector<int32_t> ids = room->effectLayerIds;
  for (int32_t id : ids) {
    CLayer* layer = Layer_Find(room, id);
    if (!layer || (visibleOnly && !layer->visible)) continue;
    if (EffectInstance* fx = Effect_FromValue(&layer->effect); fx && fx->host) Effect_CallMethod(fx->host, method, 0, nullptr);
  }
}

namespace {

const RoomEffectsSeam kSeam = {
    [] { g_EffectsManager.Init(); },
    [](CRoom* room) { g_EffectsManager.Step(room); },
    Effects_BroadcastRoomEvent,
    [] { g_EffectsManager.Clear(); },
    [](const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
      return offset == 0 ? (Effects_Clear(), true) : Effects_LoadChunk(image, imageSize, offset, size);
    },
};

}  // namespace

void Effects_Install() {
  g_RoomEffectsSeam = &kSeam;
  g_EffectMakeFilterHost = FilterHost_Create;
}

void Effects_Uninstall() {
  if (g_RoomEffectsSeam == &kSeam) g_RoomEffectsSeam = nullptr;
  if (g_EffectMakeFilterHost == FilterHost_Create) g_EffectMakeFilterHost = nullptr;
}

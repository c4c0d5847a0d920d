// The script side of buses and effect structs.
#include "engine/audio/bus/bus_script.h"

#include <cstring>
#include <memory>

#include "engine/audio/bus/audio_bus.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"

namespace {

class AudioBusObject : public KXObjectBase {
 public:
  explicit AudioBusObject(AudioBus* b) : KXObjectBase(0, RVK_UNSET), bus(b) {
    KXObjectBase_Register(this, OBJECT_KIND_AUDIO_BUS);
  }
  ~AudioBusObject() override { Release(); }

  // On the main thread: removing a bus re-routes sources under the mixer and AL locks.
  void PreFree() override {
    Release();
    KXObjectBase::PreFree();
  }

  bool Mark(uint32_t* bitmap, int32_t bitCount) override {
    if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
    if (bus)
      for (const AudioBus::Slot& s : bus->m_Slots)
        if (s.effect && s.effect->m_pScript) GC_QueueForMark(s.effect->m_pScript, false);
    return true;
  }
  void Free(bool keepSmallMap) override {
    PreFree();
    ClearVariables(keepSmallMap, nullptr);
    delete this;
  }
  void FreeForGeneration(int32_t, GCDeferredList* deferred) override {
    ClearVariables(false, deferred);
    delete this;
  }

  // A created bus goes with its object; the main bus belongs to the manager.
  void Release() {
    AudioBus* b = bus;
    if (!b) return;
    bus = nullptr;
    b->m_pScript = nullptr;
    b->m_bScriptRooted = false;
    AudioBusManager* m = AudioBusManager::Get();
    if (m && b != m->GetMainBus()) m->RemoveBus(b);
  }

  AudioBus* bus;
};

class AudioEffectObject : public KXObjectBase {
 public:
  explicit AudioEffectObject(std::unique_ptr<AudioEffectStruct> e) : KXObjectBase(0, RVK_UNSET), effect(std::move(e)) {
    KXObjectBase_Register(this, OBJECT_KIND_AUDIO_EFFECT);
    effect->m_pScript = this;
  }
  // The struct's destructor empties every slot holding it before its processors go.
  ~AudioEffectObject() override = default;

  void PreFree() override {
    effect.reset();
    KXObjectBase::PreFree();
  }

  void Free(bool keepSmallMap) override {
    PreFree();
    ClearVariables(keepSmallMap, nullptr);
    delete this;
  }
  void FreeForGeneration(int32_t, GCDeferredList* deferred) override {
    ClearVariables(false, deferred);
    delete this;
  }

  std::unique_ptr<AudioEffectStruct> effect;
};

KXObjectBase* g_BusPrototype = nullptr;
KXObjectBase* g_EffectPrototypes[kEffectTypeCount] = {};

// A prototype left by an earlier run is made again: its root container may be gone, or its
// member keys may be ids of that run's name table.
KXObjectBase** LivePrototype(KXObjectBase** cell, const char* member) {
  if (!*cell) return cell;
  if (!GC_IsRootObject(*cell)) {
    *cell = nullptr;
  } else if (!(*cell)->FindHashedVariable(VarName_FindOrAdd(member))) {
    GC_RemoveRootObject(*cell);
    *cell = nullptr;
  }
  return cell;
}

bool Whole(int64_t index) { return index == ARRAY_INDEX_WHOLE; }
int64_t GetterIndex(int argc, RValue** args) { return argc >= 1 && args[0] ? args[0]->v64 : ARRAY_INDEX_WHOLE; }
int64_t SetterIndex(RValue** args) { return args[1] ? args[1]->v64 : ARRAY_INDEX_WHOLE; }

bool NotIndexed(int64_t index) {
  if (Whole(index)) return true;
  Error_Raise("trying to index a property which is not an array");
  return false;
}

void ObjectValue(RValue* r, KXObjectBase* o) {
  RValueDestroy(r);
  if (!o) {
    r->v64 = 0;
    r->flags = 0;
    r->kind = RVK_UNDEFINED;
    return;
  }
  r->pObj = o;
  r->flags = 0;
  r->kind = RVK_STRUCT;
}

AudioBus* BusOf(KXObjectBase* self) { return AudioBus_FromScriptObject(self); }

RValue* BusBypass(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioBus* b = BusOf(self);
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignBool(result, b && b->m_bBypass);
  return result;
}

RValue* SetBusBypass(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  AudioBus* b = BusOf(self);
  if (NotIndexed(SetterIndex(args)) && b) b->SetBypass(RValueToBool(args[0]));
  return result;
}

RValue* BusGain(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioBus* b = BusOf(self);
  if (NotIndexed(GetterIndex(argc, args))) RValueAssignFloat(result, b ? b->GetGain() : 0.0f);
  return result;
}

RValue* SetBusGain(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  AudioBus* b = BusOf(self);
  if (NotIndexed(SetterIndex(args)) && b) b->SetGain(static_cast<float>(RValueToReal(args[0])));
  return result;
}

const char kIndexError[] = "Invalid index %d for array of size %d.";

RValue* BusEffects(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioBus* b = BusOf(self);
  auto slotObject = [b](int32_t i) -> KXObjectBase* {
    AudioEffectStruct* e = b ? b->GetEffect(i) : nullptr;
    return e ? e->m_pScript : nullptr;
  };
  const int64_t index = GetterIndex(argc, args);
  if (!Whole(index)) {
    if (index < 0 || index >= kBusEffectSlots) {
      Error_Raise(kIndexError, static_cast<int32_t>(index), kBusEffectSlots);
      return result;
    }
    ObjectValue(result, slotObject(static_cast<int32_t>(index)));
    return result;
  }
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(result);
  result->pArray = a;
  result->flags = 0;
  result->kind = RVK_ARRAY;
  if (!Array_SetLength(a, kBusEffectSlots)) return result;
  for (int32_t i = 0; i < kBusEffectSlots; ++i) {
    KXObjectBase* o = slotObject(i);
    ObjectValue(&a->items[i], o);
    if (o) GC_WriteBarrier(a, o);
  }
  return result;
}

RValue* SetBusEffects(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  AudioBus* b = BusOf(self);
  const int64_t index = SetterIndex(args);
  if (Whole(index)) {
    Error_Raise("Cannot overwrite AudioBus.effects - access elements by index.");
    return result;
  }
  if (index < 0 || index >= kBusEffectSlots) {
    Error_Raise(kIndexError, static_cast<int32_t>(index), kBusEffectSlots);
    return result;
  }
  const RValue* v = args[0];
  AudioEffectStruct* effect = nullptr;
  if (RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_AUDIO_EFFECT) {
    effect = AudioEffectStruct_FromScriptObject(v->pObj);
  } else if (RValueKindOf(v) != RVK_UNDEFINED) {
    Error_Raise("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    return result;
  }
  if (!b) return result;
  const auto slot = static_cast<int32_t>(index);
  if (!effect && !b->GetEffect(slot)) return result;  // nothing to empty
  b->SetEffect(slot, effect);
  if (effect) GC_WriteBarrier(self, effect->m_pScript);
  return result;
}

const KXAccessorEntry kBus[] = {
    {"bypass", BusBypass, SetBusBypass}, {"gain", BusGain, SetBusGain}, {"effects", BusEffects, SetBusEffects}};

AudioEffectStruct* EffectOf(KXObjectBase* self) { return AudioEffectStruct_FromScriptObject(self); }

RValue* EffectType(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioEffectStruct* e = EffectOf(self);
  if (NotIndexed(GetterIndex(argc, args)) && e) RValueAssignInt(result, e->Type());
  return result;
}

RValue* SetEffectType(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  return result;  // read only
}

RValue* EffectBypass(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioEffectStruct* e = EffectOf(self);
  if (NotIndexed(GetterIndex(argc, args)) && e) RValueAssignBool(result, e->GetParam(0) != 0.0f);
  return result;
}

RValue* SetEffectBypass(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  AudioEffectStruct* e = EffectOf(self);
  if (NotIndexed(SetterIndex(args)) && e) e->SetParam(0, RValueToBool(args[0]) ? 1.0f : 0.0f);
  return result;
}

template <int I>
RValue* EffectParam(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  AudioEffectStruct* e = EffectOf(self);
  if (NotIndexed(GetterIndex(argc, args)) && e) RValueAssignFloat(result, e->GetParam(I));
  return result;
}

template <int I>
RValue* SetEffectParam(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue** args) {
  AudioEffectStruct* e = EffectOf(self);
  if (NotIndexed(SetterIndex(args)) && e) e->SetParam(I, static_cast<float>(RValueToReal(args[0])));
  return result;
}

constexpr int kMaxParams = 5;  // bypass and at most four more
const TSLScriptFn kParamGetters[kMaxParams] = {nullptr, EffectParam<1>, EffectParam<2>, EffectParam<3>,
                                               EffectParam<4>};
const TSLScriptFn kParamSetters[kMaxParams] = {nullptr, SetEffectParam<1>, SetEffectParam<2>, SetEffectParam<3>,
                                               SetEffectParam<4>};

struct EffectClass {
  const char* className;
  const char* prototypeName;
};
const EffectClass kEffectClasses[kEffectTypeCount] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype"}, {"DelayEffect", "DelayEffectPrototype"},
    {"GainEffect", "GainEffectPrototype"},             {"HPF2Effect", "HPF2EffectPrototype"},
    {"LPF2Effect", "LPF2EffectPrototype"},             {"Reverb1Effect", "Reverb1EffectPrototype"},
    {"TremoloEffect", "TremoloEffectPrototype"}};

void InitEffectProperties(KXObjectBase* object, int32_t type) {
  const int32_t count = AudioEffect_ParamCount(type);
  const AudioEffectParam* params = AudioEffect_Params(type);
  KXAccessorEntry table[kMaxParams + 1];
  int n = 0;
  table[n++] = {"type", EffectType, SetEffectType};
  table[n++] = {"bypass", EffectBypass, SetEffectBypass};
  for (int32_t i = 1; i < count && i < kMaxParams; ++i)
    table[n++] = {params[i].name, kParamGetters[i], kParamSetters[i]};
  KXObjectBase::InitAccessorPrototype(object, LivePrototype(&g_EffectPrototypes[type], "bypass"),
                                      kEffectClasses[type].className, kEffectClasses[type].prototypeName, table, n);
}

void InitBusProperties(KXObjectBase* object) {
  KXObjectBase::InitAccessorPrototype(object, LivePrototype(&g_BusPrototype, "effects"), "AudioBus",
                                      "AudioBusPrototype", kBus, 3);
}

}  // namespace

KXObjectBase* AudioBus_GetScriptObject(AudioBus* bus) {
  if (!bus) return nullptr;
  AudioBusManager* m = AudioBusManager::Get();
  const bool main = m && bus == m->GetMainBus();
  // The main bus's object lives as a root: one no longer rooted went with an earlier run's
  // collector state, and is not touched.
  if (bus->m_bScriptRooted && bus->m_pScript && !GC_IsRootObject(bus->m_pScript)) {
    bus->m_pScript = nullptr;
    bus->m_bScriptRooted = false;
  }
  if (KXObjectBase* o = bus->m_pScript) {
    InitBusProperties(o);  // one kept from an earlier run takes this run's prototype
    return o;
  }
  auto* o = new AudioBusObject(bus);
  bus->m_pScript = o;
  InitBusProperties(o);
  if (main) {
    GC_AddRootObject(o);
    bus->m_bScriptRooted = true;
  }
  return o;
}

AudioBus* AudioBus_FromScriptObject(KXObjectBase* object) {
  if (!object || object->objectKind != OBJECT_KIND_AUDIO_BUS) return nullptr;
  return static_cast<AudioBusObject*>(object)->bus;
}

void AudioBusScript_Detach(AudioBus* bus) {
  if (!bus || !bus->m_pScript) return;
  auto* o = static_cast<AudioBusObject*>(bus->m_pScript);
  const bool rooted = bus->m_bScriptRooted;
  bus->m_pScript = nullptr;
  bus->m_bScriptRooted = false;
  // A root object no longer rooted went with an earlier run's collector state.
  if (rooted && !GC_IsRootObject(o)) return;
  if (rooted) GC_RemoveRootObject(o);
  o->bus = nullptr;
}

KXObjectBase* CreateAudioEffectStruct(int32_t type, KXObjectBase* options) {
  const int32_t count = AudioEffect_ParamCount(type);
  if (count == 0 || count > kMaxParams) return nullptr;
  const AudioEffectParam* params = AudioEffect_Params(type);
  float values[kMaxParams];
  bool given[kMaxParams];
  for (int32_t i = 0; i < count; ++i) {
    values[i] = ReadEffectOption(options, params[i].name, params[i].defaultValue);
    given[i] = true;
  }
  std::unique_ptr<AudioEffectStruct> e = AudioEffectStruct::Make(type, values, given);
  if (!e) return nullptr;
  auto* o = new AudioEffectObject(std::move(e));
  InitEffectProperties(o, type);
  return o;
}

AudioEffectStruct* AudioEffectStruct_FromScriptObject(KXObjectBase* object) {
  if (!object || object->objectKind != OBJECT_KIND_AUDIO_EFFECT) return nullptr;
  return static_cast<AudioEffectObject*>(object)->effect.get();
}

float ReadEffectOption(KXObjectBase* options, const char* name, float defaultValue) {
  if (!options || !name || !options->HasMember(name)) return defaultValue;
  RValue* v = Variable_GetByName(options, name);
  if (!v) return defaultValue;
  return static_cast<float>(RValueToReal(v));
}

bool AudioBus_ReadVariable(const char* name, KXObjectBase*, int32_t, RValue* out) {
  if (!name || std::strcmp(name, "audio_bus_main") != 0) return false;
  AudioBusManager* m = AudioBusManager::Get();
  ObjectValue(out, m ? AudioBus_GetScriptObject(m->GetMainBus()) : nullptr);
  return true;
}

bool AudioBus_WriteVariable(const char*, KXObjectBase*, int32_t, const RValue*) { return false; }

void AudioBusScript_Forget() {
  g_BusPrototype = nullptr;
  for (KXObjectBase*& p : g_EffectPrototypes) p = nullptr;
}

// Buses and effect structs as scripts see them: classes, property reads and writes with their
// errors, options, and what the collector keeps and frees.
#include "engine/audio/bus/bus_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/bus/audio_bus.h"
#include "engine/core/error.h"
#include "engine/core/js_object.h"
#include "engine/core/property.h"
#include "engine/core/scratch.h"
#include "tests/core/gc_world.h"

namespace {

RValue Num(double d) {
  RValue v{};
  RValueFromReal(&v, d);
  return v;
}

RValue Obj(KXObjectBase* o) {
  RValue v{};
  v.pObj = o;
  v.kind = RVK_STRUCT;
  return v;
}

RValue Undefined() {
  RValue v{};
  v.kind = RVK_UNDEFINED;
  return v;
}

class BusScript : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    manager = AudioBusManager::Create();
    main = AudioBus_GetScriptObject(manager->GetMainBus());
  }
  void TearDown() override {
    ScratchArena_Reset();
    AudioBusManager::Destroy();
    World::TearDown();
  }

  // A read as `o.name`: the variable route, through the accessor the object inherits.
  static RValue Get(KXObjectBase* o, const char* name) {
    RValue* v = o->GetVariable(gctest::Id(name));
    return v ? *v : Undefined();
  }
  // A write as `o.name = v`; the text of a raised error, or "".
  static std::string Put(KXObjectBase* o, const char* name, const RValue& v) {
    try {
      Property_Put(o, &v, name, false);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static KXObjectBase* Accessor(KXObjectBase* o, const char* name) {
    RValue* slot = o->prototype->FindHashedVariable(gctest::Id(name));
    EXPECT_TRUE(slot && RValueIsProperty(slot)) << name;
    return slot ? slot->pObj : nullptr;
  }
  // `o.name[index]` read and written.
  static std::string GetAt(KXObjectBase* o, const char* name, int64_t index, RValue* out) {
    try {
      Property_Get(Accessor(o, name), o, out, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static std::string PutAt(KXObjectBase* o, const char* name, int64_t index, const RValue& v) {
    try {
      Property_Set(Accessor(o, name), o, &v, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static AudioBus* Bus(KXObjectBase* o) { return AudioBus_FromScriptObject(o); }

  AudioBusManager* manager = nullptr;
  KXObjectBase* main = nullptr;
};

TEST_F(BusScript, ClassesPrototypesAndProperties) {
  EXPECT_EQ(main->objectKind, OBJECT_KIND_AUDIO_BUS);
  EXPECT_STREQ(main->className, "AudioBus");
  EXPECT_STREQ(main->prototype->className, "AudioBusPrototype");
  EXPECT_EQ(AudioBus_GetScriptObject(manager->GetMainBus()), main);  // one object per bus
  struct Row {
    int32_t type;
    const char* className;
    const char* prototypeName;
    std::vector<const char*> properties;
  };
  const Row rows[] = {
      {0, "BitcrusherEffect", "BitcrusherEffectPrototype", {"gain", "factor", "resolution", "mix"}},
      {1, "DelayEffect", "DelayEffectPrototype", {"time", "feedback", "mix"}},
      {2, "GainEffect", "GainEffectPrototype", {"gain"}},
      {3, "HPF2Effect", "HPF2EffectPrototype", {"cutoff", "q"}},
      {4, "LPF2Effect", "LPF2EffectPrototype", {"cutoff", "q"}},
      {5, "Reverb1Effect", "Reverb1EffectPrototype", {"size", "damp", "mix"}},
      {6, "TremoloEffect", "TremoloEffectPrototype", {"rate", "intensity", "offset", "shape"}},
  };
  for (const Row& r : rows) {
    KXObjectBase* e = CreateAudioEffectStruct(r.type, nullptr);
    ASSERT_NE(e, nullptr) << r.type;
    EXPECT_EQ(e->objectKind, OBJECT_KIND_AUDIO_EFFECT);
    EXPECT_STREQ(e->className, r.className);
    EXPECT_STREQ(e->prototype->className, r.prototypeName);
    EXPECT_EQ(Get(e, "type").val, r.type);
    EXPECT_EQ(Put(e, "type", Num(3)), "");  // read only
    EXPECT_EQ(Get(e, "type").val, r.type);
    const RValue bypass = Get(e, "bypass");
    EXPECT_EQ(RValueKindOf(&bypass), static_cast<uint32_t>(RVK_BOOL));
    // The n-th property after bypass is parameter n, starting at its default.
    const AudioEffectParam* params = AudioEffect_Params(r.type);
    for (size_t i = 0; i < r.properties.size(); ++i)
      EXPECT_FLOAT_EQ(static_cast<float>(Get(e, r.properties[i]).val), params[i + 1].defaultValue)
          << r.className << "." << r.properties[i];
  }
  EXPECT_EQ(CreateAudioEffectStruct(7, nullptr), nullptr);
  EXPECT_EQ(CreateAudioEffectStruct(-1, nullptr), nullptr);
}

TEST_F(BusScript, BypassAndGain) {
  EXPECT_FALSE(Get(main, "bypass").val);
  EXPECT_EQ(Put(main, "bypass", Num(2)), "");
  EXPECT_TRUE(Bus(main)->m_bBypass);
  RValue b = Get(main, "bypass");
  EXPECT_EQ(RValueKindOf(&b), static_cast<uint32_t>(RVK_BOOL));
  EXPECT_EQ(Put(main, "bypass", Num(0)), "");
  EXPECT_FALSE(Bus(main)->m_bBypass);

  const std::pair<double, double> gains[] = {{0.5, 0.5}, {-3, 0}, {4, 4}, {0, 0}};
  for (auto [in, out] : gains) {
    EXPECT_EQ(Put(main, "gain", Num(in)), "");
    EXPECT_DOUBLE_EQ(Get(main, "gain").val, out) << in;
  }
  EXPECT_EQ(PutAt(main, "gain", 0, Num(1)), "trying to index a property which is not an array");
}

TEST_F(BusScript, EffectsSlotsAndTheirErrors) {
  AudioBus* bus = Bus(main);
  KXObjectBase* delay = CreateAudioEffectStruct(kEffectDelay, nullptr);
  AudioEffectStruct* s = AudioEffectStruct_FromScriptObject(delay);

  // Undefined into an empty slot changes nothing.
  EXPECT_EQ(PutAt(main, "effects", 3, Undefined()), "");
  EXPECT_EQ(bus->GetEffect(3), nullptr);

  EXPECT_EQ(PutAt(main, "effects", 2, Obj(delay)), "");
  EXPECT_EQ(bus->GetEffect(2), s);
  EXPECT_EQ(s->InstanceCount(), 1);
  RValue one{};
  EXPECT_EQ(GetAt(main, "effects", 2, &one), "");
  EXPECT_EQ(one.pObj, delay);
  EXPECT_EQ(GetAt(main, "effects", 0, &one), "");
  EXPECT_EQ(RValueKindOf(&one), static_cast<uint32_t>(RVK_UNDEFINED));

  RValue whole = Get(main, "effects");
  ASSERT_EQ(RValueKindOf(&whole), static_cast<uint32_t>(RVK_ARRAY));
  ASSERT_EQ(whole.pArray->length, 8);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(RValueKindOf(&whole.pArray->items[i]), static_cast<uint32_t>(i == 2 ? RVK_STRUCT : RVK_UNDEFINED));
  EXPECT_EQ(whole.pArray->items[2].pObj, delay);

  // The errors leave the slots as they were.
  const char* kIndex = "Invalid index 8 for array of size 8.";
  EXPECT_EQ(GetAt(main, "effects", 8, &one), kIndex);
  EXPECT_EQ(PutAt(main, "effects", 8, Obj(delay)), kIndex);
  EXPECT_EQ(PutAt(main, "effects", 8, Undefined()), kIndex);
  EXPECT_EQ(PutAt(main, "effects", -1, Undefined()), "Invalid index -1 for array of size 8.");
  EXPECT_EQ(Put(main, "effects", whole), "Cannot overwrite AudioBus.effects - access elements by index.");
  const char* kElement = "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.";
  EXPECT_EQ(PutAt(main, "effects", 2, Num(1)), kElement);
  EXPECT_EQ(PutAt(main, "effects", 2, Obj(main)), kElement);  // a bus is not an effect
  EXPECT_EQ(bus->GetEffect(2), s);

  // One struct in two slots: one processor each; emptying a slot drops its processor.
  EXPECT_EQ(PutAt(main, "effects", 7, Obj(delay)), "");
  EXPECT_EQ(s->InstanceCount(), 2);
  EXPECT_EQ(PutAt(main, "effects", 2, Undefined()), "");
  EXPECT_EQ(bus->GetEffect(2), nullptr);
  EXPECT_EQ(s->InstanceCount(), 1);
}

TEST_F(BusScript, ParametersAreClampedThroughTheirProperties) {
  KXObjectBase* crusher = CreateAudioEffectStruct(kEffectBitcrusher, nullptr);
  KXObjectBase* lpf = CreateAudioEffectStruct(kEffectLPF2, nullptr);
  struct Row {
    KXObjectBase* effect;
    const char* name;
    double written, read;
  };
  const Row rows[] = {
      {crusher, "resolution", 7.9, 7},   // integer parameter: floored
      {lpf, "cutoff", 30000, 20000},     // half of the 48 kHz output rate is above the maximum
      {lpf, "cutoff", -5, AudioEffect_Params(kEffectLPF2)[1].minimum},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Put(r.effect, r.name, Num(r.written)), "");
    EXPECT_DOUBLE_EQ(Get(r.effect, r.name).val, r.read) << r.name << " " << r.written;
  }
  EXPECT_EQ(Put(crusher, "bypass", Num(5)), "");
  EXPECT_TRUE(Get(crusher, "bypass").val);
  EXPECT_FLOAT_EQ(AudioEffectStruct_FromScriptObject(crusher)->GetParam(0), 1.0f);
  EXPECT_EQ(PutAt(crusher, "mix", 1, Num(0.5)), "trying to index a property which is not an array");
}

TEST_F(BusScript, OptionsAreReadByName) {
  KXObjectBase* options = Make(1);
  options->AddReal("gain", 0.25, PROPERTY_DATA);
  options->AddReal("resolution", 3.6, PROPERTY_DATA);
  options->AddString("mix", "0.5", PROPERTY_DATA);
  EXPECT_FLOAT_EQ(ReadEffectOption(options, "gain", 9), 0.25f);
  EXPECT_FLOAT_EQ(ReadEffectOption(options, "factor", 9), 9.0f);
  EXPECT_FLOAT_EQ(ReadEffectOption(nullptr, "gain", 9), 9.0f);
  KXObjectBase* e = CreateAudioEffectStruct(kEffectBitcrusher, options);
  EXPECT_DOUBLE_EQ(Get(e, "gain").val, 0.25);
  EXPECT_DOUBLE_EQ(Get(e, "resolution").val, 3);  // options go through the same clamping
  EXPECT_DOUBLE_EQ(Get(e, "factor").val, AudioEffect_Params(kEffectBitcrusher)[2].defaultValue);
  EXPECT_DOUBLE_EQ(Get(e, "mix").val, 0.5);  // a numeric string converts
}

TEST_F(BusScript, CollectorKeepsSlotStructsAndFreesBuses) {
  KXObjectBase* global = GC_GetGlobalObject();
  KXObjectBase* bus = AudioBus_GetScriptObject(manager->CreateBus());
  Link(global, "bus", bus);
  KXObjectBase* kept = CreateAudioEffectStruct(kEffectGain, nullptr);
  KXObjectBase* onMain = CreateAudioEffectStruct(kEffectTremolo, nullptr);
  kept->AddInt("tag", 1, 0);
  onMain->AddInt("tag", 2, 0);
  ASSERT_EQ(PutAt(bus, "effects", 0, Obj(kept)), "");
  ASSERT_EQ(PutAt(main, "effects", 5, Obj(onMain)), "");
  KXObjectBase* loose = CreateAudioEffectStruct(kEffectDelay, nullptr);
  loose->AddInt("tag", 3, 0);

  // Only the buses hold the first two: a bus keeps its slot structs alive.
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), (std::set<int32_t>{1, 2}));
  AudioBus* raw = Bus(bus);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->GetEffect(0), AudioEffectStruct_FromScriptObject(kept));

  // With nothing holding the created bus, it leaves the manager and takes its struct along.
  int emitterStorage = 0;
  auto* emitter = reinterpret_cast<CEmitter*>(&emitterStorage);
  manager->AttachEmitter(emitter, raw);
  Unlink(global, "bus");
  GC_CollectAll();
  EXPECT_EQ(gctest::LiveTags(), (std::set<int32_t>{2}));
  for (AudioBus* b : manager->Buses()) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(manager->EmitterBus(emitter), manager->GetMainBus());  // its emitters went to the main bus
  EXPECT_EQ(manager->GetMainBus()->GetEffect(5), AudioEffectStruct_FromScriptObject(onMain));
}

TEST_F(BusScript, DestroyedStructEmptiesItsSlots) {
  KXObjectBase* gain = CreateAudioEffectStruct(kEffectGain, nullptr);
  ASSERT_EQ(PutAt(main, "effects", 1, Obj(gain)), "");
  ASSERT_EQ(PutAt(main, "effects", 4, Obj(gain)), "");
  GC_FreeObject(gain, false);
  AudioBus* bus = manager->GetMainBus();
  EXPECT_EQ(bus->GetEffect(1), nullptr);
  EXPECT_EQ(bus->GetEffect(4), nullptr);
  EXPECT_EQ(bus->m_Slots[1].instance, nullptr);
  // The bus still mixes with what is left.
  bus->GetInputBuffer()->Resize(2, 4);
  std::vector<float> out(8, 0.0f);
  manager->MixDown(out.data(), 2, 4);
}

TEST_F(BusScript, MainBusVariableAndAfterShutdown) {
  RValue v{};
  ASSERT_TRUE(AudioBus_ReadVariable("audio_bus_main", nullptr, 0, &v));
  EXPECT_EQ(v.pObj, main);
  EXPECT_TRUE(GC_IsRootObject(main));
  EXPECT_FALSE(AudioBus_WriteVariable("audio_bus_main", nullptr, 0, &v));
  // With audio shut down the variable reads undefined and the old object stands for no bus.
  AudioBusManager::Destroy();
  ASSERT_TRUE(AudioBus_ReadVariable("audio_bus_main", nullptr, 0, &v));
  EXPECT_EQ(RValueKindOf(&v), static_cast<uint32_t>(RVK_UNDEFINED));
  EXPECT_FALSE(GC_IsRootObject(main));
  EXPECT_EQ(Bus(main), nullptr);
  EXPECT_EQ(Put(main, "gain", Num(0.5)), "");
  EXPECT_DOUBLE_EQ(Get(main, "gain").val, 0);
  manager = AudioBusManager::Create();
}

}  // namespace

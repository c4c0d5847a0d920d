// Emitters, the listener and the falloff model, with voices playing on them.
#include "tests/audio/manager/manager_fixture.h"

#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/manager/sound_controls.h"
#include "engine/core/error.h"
#include "engine/lib/ds_map.h"

namespace {

using EmitterTest = ManagerTest;

double MapReal(int32_t map, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  const DsMapEntry* e = DsMap_Get(map)->FindEntry(&k);
  RValueDestroy(&k);
  return e ? e->value.val : -12345.0;
}

TEST_F(EmitterTest, AFreedSlotComesBackWithTheDefaults) {
  const int32_t e = Audio_EmitterCreate();
  EXPECT_EQ(e, 0);
  EXPECT_EQ(Audio_EmitterCreate(), 1);
  AudioBus* bus = AudioBusManager::Get()->CreateBus();
  Audio_EmitterPosition(e, 1, 2, 3);
  Audio_EmitterGain(e, 0.5f);
  Audio_EmitterFalloff(e, 5, 50, 2);
  Audio_EmitterSetBus(e, bus);
  EXPECT_EQ(Audio_EmitterGetBus(e), bus);
  EXPECT_EQ(Audio_BusEmitters(bus), std::vector<int32_t>{0});
  Audio_EmitterFree(e);
  EXPECT_FALSE(Audio_EmitterExists(e));
  EXPECT_EQ(Audio_EmitterCreate(), e);
  const CEmitter* fresh = Audio_GetEmitter(e);
  EXPECT_EQ(fresh->x, 0.0f);
  EXPECT_EQ(fresh->gain, 1.0f);
  EXPECT_EQ(fresh->falloffReference, 100.0f);
  EXPECT_EQ(fresh->falloffMaximum, 100000.0f);
  EXPECT_TRUE(fresh->voices.empty());
  EXPECT_EQ(Audio_EmitterGetBus(e), AudioBusManager::Get()->GetMainBus());
  EXPECT_TRUE(Audio_BusEmitters(bus).empty());
  // The table grows by eight when every slot is in use.
  for (int i = 2; i < 9; ++i) EXPECT_EQ(Audio_EmitterCreate(), i);
  int32_t count, highest, allocated;
  Audio_EmitterStatistics(&count, &highest, &allocated);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(highest, 8);
  EXPECT_EQ(allocated, 16);
}

TEST_F(EmitterTest, FreeingFadesItsVoicesOut) {
  MakeAssets({{48000}});
  const int32_t e = Audio_EmitterCreate();
  const int32_t id = PlayOn(0, e);
  ASSERT_GT(id, 0);
  CNoise* v = Audio_FindVoice(id);
  Audio_EmitterFree(e);
  EXPECT_TRUE(v->active);
  EXPECT_EQ(v->stopping, 1);
  EXPECT_EQ(SourceOf(v)->m_State, AL_PLAYING);
  Audio_Tick();
  Audio_Tick();
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->emitter, nullptr);
}

TEST_F(EmitterTest, VoicesFollowTheEmitterAndLeaveItWhenTheyEnd) {
  MakeAssets({{3200}});
  const int32_t e = Audio_EmitterCreate();
  Audio_EmitterPosition(e, 4, 5, 6);
  const int32_t id = PlayOn(0, e);
  CNoise* v = Audio_FindVoice(id);
  ALsource* src = SourceOf(v);
  EXPECT_EQ(src->m_Position[0], 4.0f);
  EXPECT_FALSE(src->m_bRelative);
  Audio_EmitterPosition(e, 10, 20, 30);
  Audio_EmitterVelocity(e, 1, 0, 0);
  EXPECT_EQ(src->m_Position[0], 4.0f);  // the tick moves it
  Audio_Tick();
  EXPECT_EQ(src->m_Position[0], 10.0f);
  EXPECT_EQ(src->m_Position[2], 30.0f);
  EXPECT_EQ(src->m_Velocity[0], 1.0f);
  Pump(3);
  EXPECT_EQ(src->m_State, AL_STOPPED);
  ASSERT_EQ(Audio_GetEmitter(e)->voices.size(), 1u);
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], v);
  Audio_Tick();
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], nullptr);
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->emitter, nullptr);
}

TEST_F(EmitterTest, BusesCarryTheEmittersVoices) {
  MakeAssets({{48000}});
  AudioBusManager* m = AudioBusManager::Get();
  AudioBus* bus = m->CreateBus();
  const int32_t e = Audio_EmitterCreate(), other = Audio_EmitterCreate();
  const int32_t id = PlayOn(0, e);
  EXPECT_EQ(SourceOfId(id)->m_pBus, m->GetMainBus());
  Audio_EmitterSetBus(e, bus);
  Audio_EmitterSetBus(other, bus);
  EXPECT_EQ(SourceOfId(id)->m_pBus, bus);
  EXPECT_EQ(SourceOfId(PlayOn(0, e))->m_pBus, bus);  // new voices start on it
  EXPECT_EQ(Audio_BusEmitters(bus), (std::vector<int32_t>{e, other}));
  Audio_BusClearEmitters(m->GetMainBus());  // the main bus keeps its emitters
  EXPECT_EQ(Audio_BusEmitters(m->GetMainBus()), std::vector<int32_t>{});
  Audio_BusClearEmitters(bus);
  EXPECT_EQ(Audio_BusEmitters(bus), std::vector<int32_t>{});
  EXPECT_EQ(Audio_EmitterGetBus(e), m->GetMainBus());
  EXPECT_EQ(SourceOfId(id)->m_pBus, m->GetMainBus());
}

TEST_F(EmitterTest, GainPitchAndMaskReachTheVoices) {
  MakeAssets({{48000}});
  const int32_t e = Audio_EmitterCreate();
  const int32_t id = PlayOn(0, e);
  ALsource* src = SourceOfId(id);
  Audio_EmitterGain(e, -1);
  EXPECT_EQ(Audio_EmitterGet(e, EMITTER_GAIN), 0.0);
  EXPECT_EQ(src->m_TargetGain, 0.0f);
  Audio_EmitterGain(e, 0.5f);
  EXPECT_EQ(src->m_TargetGain, 0.5f);
  Audio_EmitterPitch(e, 2);
  EXPECT_EQ(src->m_Pitch, 2.0f);
  Audio_EmitterPitch(e, -1);  // ignored
  EXPECT_EQ(Audio_EmitterGet(e, EMITTER_PITCH), 2.0);
  EXPECT_NO_THROW(Audio_EmitterPitch(99, -1));
  Audio_EmitterFalloff(e, 10, 200, 3);
  EXPECT_EQ(src->m_RefDistance, 10.0f);
  EXPECT_EQ(src->m_MaxDistance, 200.0f);
  EXPECT_EQ(src->m_RolloffFactor, 3.0f);
  Audio_EmitterSetListenerMask(e, 6);
  EXPECT_EQ(src->m_ListenerMask, 6u);
  EXPECT_EQ(Audio_SoundGetListenerMask(id), 6u);
}

TEST_F(EmitterTest, AMissingEmitterIsAScriptError) {
  const int32_t e = Audio_EmitterCreate();
  Audio_EmitterFree(e);
  const std::function<void()> calls[] = {
      [] { Audio_EmitterPosition(0, 1, 1, 1); }, [] { Audio_EmitterGain(5, 1); },
      [] { Audio_EmitterFree(0); },             [] { Audio_EmitterGet(-1, EMITTER_X); },
      [] { Audio_EmitterPitch(3, 1); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const KXTSLException& ex) {
      EXPECT_NE(std::string(ex.Message()).find("Audio emitter with index"), std::string::npos);
    }
  }
  EXPECT_FALSE(Audio_EmitterExists(0));
  EXPECT_FALSE(Audio_EmitterExists(-7));
  MakeAssets({{48000}});
  ConsoleCapture debug(&g_DebugConsole);
  EXPECT_EQ(PlayOn(0, 0), -1);
  EXPECT_EQ(PlayOn(0, 40), -1);
  EXPECT_EQ(debug.lines(), (std::vector<std::string>{"Error: Emitter 0 is inactive\n",
                                                     "Error: No emitter found for index 40\n"}));
}

TEST_F(EmitterTest, OnlyListenerZeroExists) {
  Audio_ListenerPosition(1, 5, 5, 5);
  EXPECT_EQ(Audio_GetListener()->x, 0.0f);
  EXPECT_EQ(Audio_ListenerGetData(1), -1);
  EXPECT_EQ(Audio_ListenerInfo(1), -1);
  Audio_ListenerPosition(0, 7, 8, 9);
  const int32_t map = Audio_ListenerGetData(0);
  ASSERT_GE(map, 0);
  EXPECT_EQ(MapReal(map, "x"), 7.0);
  EXPECT_EQ(MapReal(map, "lookat_z"), 1.0);
  EXPECT_EQ(MapReal(map, "up_y"), 1.0);
  DsMap_DestroyIndex(map);
  Audio_SetMasterGain(0, -2);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
  Audio_SetMasterGain(0, 0.75f);
  EXPECT_EQ(AL_CurrentContext()->m_ListenerGain, 0.75f);
  Audio_Tick();
  EXPECT_EQ(AL_CurrentContext()->m_ListenerPosition[1], 8.0f);
}

TEST_F(EmitterTest, AnUnknownFalloffModelIsStoredAndReportedAtPlay) {
  MakeAssets({{48000}});
  ConsoleCapture debug(&g_DebugConsole);
  Audio_SetFalloffModel(3);
  const int32_t a = PlayAt(0, 1, 2, 3);
  EXPECT_EQ(SourceOfId(a)->m_DistanceModel, AL_LINEAR_DISTANCE);
  EXPECT_EQ(AL_CurrentContext()->m_DistanceModel, AL_LINEAR_DISTANCE);
  Audio_SetFalloffModel(9);
  EXPECT_EQ(Audio_GetFalloffModel(), 9);
  EXPECT_EQ(AL_CurrentContext()->m_DistanceModel, AL_LINEAR_DISTANCE);
  const int32_t b = PlayAt(0, 1, 2, 3);
  EXPECT_EQ(SourceOfId(b)->m_DistanceModel, -1);
  EXPECT_EQ(debug.lines(), (std::vector<std::string>{"Attempting to set audio falloff to unknown model\n",
                                                     "Audio falloff is an unknown model\n"}));
  // A plain voice is placed on the listener.
  const int32_t c = Play(0);
  EXPECT_TRUE(SourceOfId(c)->m_bRelative);
  EXPECT_EQ(SourceOfId(c)->m_MaxDistance, 100000.0f);
}

}  // namespace

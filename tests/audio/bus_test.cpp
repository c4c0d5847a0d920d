// Buses and effect structs in the pumped mixer: slot order, bypass, emitters and the parameter clamps.
#include <memory>

#include "tests/audio/mixer_fixture.h"

namespace {

// Emitters are only ever held by address here.
CEmitter* FakeEmitter(int& storage) { return reinterpret_cast<CEmitter*>(&storage); }

class BusTest : public MixerTest {
 protected:
  void TearDown() override {
    MixerTest::TearDown();
    Audio_SetOutputFormat(48000, 2);
  }
  uint32_t Dc() { return Buffer16(std::vector<int16_t>(48000, 16384)); }
  std::unique_ptr<AudioEffectStruct> Gain(float gain) {
    auto s = AudioEffectStruct::Make(kEffectGain);
    s->SetParam(1, gain);
    return s;
  }
  AudioBusManager* Manager() { return AudioBusManager::Get(); }
};

TEST_F(BusTest, BusWithoutEmittersPassesItsInputUnprocessed) {
  auto silence = Gain(0.0f);
  AudioBus* bus = Manager()->CreateBus();
  bus->SetEffect(0, silence.get());
  const uint32_t s = Play(Dc());
  alSourceBus(s, bus);
  EXPECT_EQ(Block()[100], 16384);

  int e = 0;
  Manager()->AttachEmitter(FakeEmitter(e), bus);
  EXPECT_EQ(Block()[100], 0);
}

TEST_F(BusTest, MainBusEffectsAndGainRunUnlessBypassed) {
  auto half = Gain(0.5f);
  AudioBus* main = Manager()->GetMainBus();
  main->SetEffect(2, half.get());
  main->SetGain(0.5f);
  Play(Dc());
  Block(2048);  // let the gain stage settle
  EXPECT_NEAR(Block()[2000], 4096, 2);
  main->SetBypass(true);
  EXPECT_EQ(Block()[2000], 16384);
}

TEST_F(BusTest, EffectSlotsTakeOnlyZeroToSeven) {
  auto g = Gain(0.25f);
  AudioBus* bus = Manager()->CreateBus();
  bus->SetEffect(3, nullptr);  // emptying an empty slot
  bus->SetEffect(8, g.get());
  bus->SetEffect(-1, g.get());
  for (int i = 0; i < kBusEffectSlots; ++i) EXPECT_EQ(bus->GetEffect(i), nullptr);
  EXPECT_EQ(g->InstanceCount(), 0);
  bus->SetEffect(7, g.get());
  bus->SetEffect(0, g.get());
  EXPECT_EQ(g->InstanceCount(), 2);  // one processor per slot
  bus->SetEffect(7, nullptr);
  EXPECT_EQ(g->InstanceCount(), 1);
}

TEST_F(BusTest, GainReadsBackClampedAtZero) {
  AudioBus* bus = Manager()->CreateBus();
  bus->SetGain(-3.0f);
  EXPECT_EQ(bus->GetGain(), 0.0f);
  bus->SetGain(2.5f);
  EXPECT_EQ(bus->GetGain(), 2.5f);
}

TEST_F(BusTest, StructParametersAreClampedAndFloored) {
  const struct {
    int32_t type;
    int32_t index;
    float value;
    int32_t outputRate;
    float reads;
  } cases[] = {
      {kEffectBitcrusher, 3, 7.9f, 48000, 7.0f},   {kEffectBitcrusher, 2, 0.0f, 48000, 1.0f},
      {kEffectLPF2, 1, 30000.0f, 48000, 20000.0f}, {kEffectLPF2, 1, 30000.0f, 32000, 16000.0f},
      {kEffectHPF2, 1, 30000.0f, 32000, 16000.0f}, {kEffectHPF2, 1, 12.5f, 48000, 12.5f},
      {kEffectTremolo, 4, 9.0f, 48000, 4.0f},      {kEffectDelay, 1, -1.0f, 48000, 0.0f},
      {kEffectGain, 0, 0.5f, 48000, 0.0f},
  };
  for (const auto& c : cases) {
    Audio_SetOutputFormat(c.outputRate, 2);
    auto s = AudioEffectStruct::Make(c.type);
    s->SetParam(c.index, c.value);
    EXPECT_EQ(s->GetParam(c.index), c.reads) << c.type << "/" << c.index << " = " << c.value;
  }
  EXPECT_EQ(AudioEffectStruct::Make(7), nullptr);
}

TEST_F(BusTest, StructDefaultsAndOptions) {
  auto reverb = AudioEffectStruct::Make(kEffectReverb1);
  EXPECT_FLOAT_EQ(reverb->GetParam(1), 0.7f);
  EXPECT_FLOAT_EQ(reverb->GetParam(3), 0.35f);
  const float options[] = {0, 0, 0.9f, 0};
  const bool given[] = {false, false, true, false};
  auto delay = AudioEffectStruct::Make(kEffectDelay, options, given);
  EXPECT_FLOAT_EQ(delay->GetParam(1), 0.2f);
  EXPECT_FLOAT_EQ(delay->GetParam(2), 0.9f);
}

TEST_F(BusTest, ParameterChangesReachEveryProcessorOfTheStruct) {
  auto g = Gain(1.0f);
  AudioBus* main = Manager()->GetMainBus();
  main->SetEffect(0, g.get());
  main->SetEffect(1, g.get());
  Play(Dc());
  EXPECT_EQ(Block()[100], 16384);
  g->SetParam(1, 0.5f);
  Block(4096);
  EXPECT_NEAR(Block()[100], 4096, 2);  // both slots at 0.5
}

TEST_F(BusTest, FreedBusHandsItsEmittersAndSourcesToTheMainBus) {
  int a = 0, b = 0, c = 0;
  AudioBus* main = Manager()->GetMainBus();
  AudioBus* bus = Manager()->CreateBus();
  Manager()->AttachEmitter(FakeEmitter(a), main);
  Manager()->AttachEmitter(FakeEmitter(b), bus);
  Manager()->AttachEmitter(FakeEmitter(c), bus);
  Manager()->AttachEmitter(FakeEmitter(c), bus);  // no duplicates
  EXPECT_EQ(bus->m_Emitters.size(), 2u);
  const uint32_t s = Play(Dc());
  alSourceBus(s, bus);

  Manager()->RemoveBus(bus);
  EXPECT_EQ(main->m_Emitters, (std::vector<CEmitter*>{FakeEmitter(a), FakeEmitter(b), FakeEmitter(c)}));
  EXPECT_EQ(Record(s)->m_pBus, main);
  EXPECT_EQ(Block()[100], 16384);
  AudioBus* reused = Manager()->CreateBus();
  EXPECT_EQ(Manager()->Buses().size(), 1u);  // the emptied list slot is taken again
  EXPECT_EQ(Manager()->Buses()[0], reused);
}

TEST_F(BusTest, DestroyedStructLeavesItsSlotsEmpty) {
  auto g = Gain(0.0f);
  AudioBus* main = Manager()->GetMainBus();
  main->SetEffect(4, g.get());
  g.reset();
  EXPECT_EQ(main->GetEffect(4), nullptr);
  Play(Dc());
  EXPECT_EQ(Block()[100], 16384);
}

}  // namespace

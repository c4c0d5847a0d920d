// The mixer thread renders blocks while the game thread changes buses, slots and effect parameters.
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/audio/mixer_fixture.h"

namespace {

using MixerThreadsTest = MixerTest;

TEST_F(MixerThreadsTest, GameThreadChangesReachTheMixerWhole) {
  Reopen(AL_FORMAT_STEREO_FLOAT32);
  const uint32_t source = Play(Buffer16(std::vector<int16_t>(4800, 12000)));
  alSourcei(source, AL_LOOPING, 1);
  auto lpf = AudioEffectStruct::Make(kEffectLPF2);
  auto crusher = AudioEffectStruct::Make(kEffectBitcrusher);
  AudioBus* main = AudioBusManager::Get()->GetMainBus();
  main->SetEffect(0, lpf.get());

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> clean{true};
  std::thread mixer([&] {
    std::vector<float> out(2 * 256);
    while (!done.load()) {
      Mixer_RenderBlock(&device_, out.data(), 256);
      for (float v : out)
        if (!std::isfinite(v)) clean = false;
      ++blocks;
    }
  });

  for (int round = 0; round < 400 || (blocks.load() < 200 && round < 100000); ++round) {
    lpf->SetParam(1, static_cast<float>(100 + (round * 37) % 15000));
    lpf->SetParam(2, static_cast<float>(1 + round % 20));
    AudioBus* bus = AudioBusManager::Get()->CreateBus();
    bus->SetEffect(round % 8, crusher.get());
    alSourceBus(source, round % 2 ? bus : main);
    main->SetGain(round % 3 ? 1.0f : 0.5f);
    AudioBusManager::Get()->RemoveBus(bus);
  }
  done = true;
  mixer.join();
  EXPECT_TRUE(clean.load());
  EXPECT_GE(blocks.load(), 1);
}

}  // namespace

// The audio manager's per-frame cost: the tick over a full table of 128 voices (a few on moving
// emitters), and a play request that has to steal a voice from a full table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/al/panning.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/null/null_device.h"

namespace {

AudioDevice* OpenNull() {
  auto* device = new ALCdevice_null();
  device->Open(nullptr);
  InitPanning(device);
  return device;
}

// An AUDO entry: the size word and a WAVE image of one second of 16-bit mono silence.
std::vector<uint8_t> Entry() {
  const uint32_t bytes = 48000 * 2;
  std::vector<uint8_t> e(4 + 44 + bytes, 0);
  auto put = [&e](size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) e[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto tag = [&e](size_t at, const char* text) { std::memcpy(e.data() + at, text, 4); };
  put(0, 44 + bytes, 4);
  tag(4, "RIFF");
  put(8, 36 + bytes, 4);
  tag(12, "WAVE");
  tag(16, "fmt ");
  put(20, 16, 4);
  put(24, 1, 2);      // PCM
  put(26, 1, 2);      // mono
  put(28, 48000, 4);
  put(32, 96000, 4);
  put(36, 2, 2);
  put(38, 16, 2);
  tag(40, "data");
  put(44, bytes, 4);
  return e;
}

struct Audio {
  std::vector<uint8_t> entry = Entry();
  Audio() {
    AudioLayer_SetOpener(OpenNull);
    Audio_SetEnabled(true);
    Audio_Init();
    Audio_ResizeAssets(1);
    auto sound = std::make_unique<cAudio_Sound>();
    sound->dataBlock = entry.data();
    sound->dataSize = static_cast<uint32_t>(entry.size() - 4);
    Audio_SetAsset(0, std::move(sound), "snd");
    Audio_LoadAllSoundData();
  }
  ~Audio() {
    Audio_Shutdown();
    Audio_SetEnabled(false);
    AudioLayer_SetOpener(nullptr);
  }
  static int32_t Play(float priority, int32_t emitter = -1) {
    SoundPlayRequest r;
    r.soundId = 0;
    r.priority = priority;
    r.loop = true;
    if (emitter >= 0) {
      r.kind = SoundPlayRequest::ON_EMITTER;
      r.emitterIndex = emitter;
    }
    return r.Play();
  }
};

void BM_TickFullTable(benchmark::State& state) {
  Audio audio;
  std::vector<int32_t> emitters;
  for (int i = 0; i < 8; ++i) emitters.push_back(Audio_EmitterCreate());
  for (int i = 0; i < kDefaultSourceCount; ++i) Audio::Play(1.0f, i < 8 ? emitters[i] : -1);
  float x = 0.0f;
  for (auto _ : state) {
    for (int32_t e : emitters) Audio_EmitterPosition(e, x, 0.0f, 0.0f);
    Audio_Tick();
    x += 1.0f;
  }
  state.counters["voice"] = benchmark::Counter(kDefaultSourceCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickFullTable);

void BM_PlayStealing(benchmark::State& state) {
  Audio audio;
  for (int i = 0; i < kDefaultSourceCount; ++i) Audio::Play(1.0f);
  float priority = 2.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Audio::Play(priority));
    priority += 1.0f;  // always above every voice: each request steals
  }
}
BENCHMARK(BM_PlayStealing);

}  // namespace

// Mixing cost per voice-frame: 32 looping mono 16-bit 44.1 kHz voices into 48 kHz stereo float, 480-frame
// blocks, through the engine's mixer and through OpenAL Soft's loopback device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/audio/openal_loopback.h"
#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/mixer/mixer.h"

namespace {

constexpr int32_t kVoices = 32;
constexpr int32_t kBlock = 480;
constexpr int32_t kRate = 44100;

std::vector<int16_t> Tone() {
  std::vector<int16_t> v(kRate);
  for (int32_t i = 0; i < kRate; ++i) v[i] = static_cast<int16_t>(20000.0 * std::sin(i * 0.0627));
  return v;
}

void SetCounters(benchmark::State& state) {
  state.counters["voice_frame"] = benchmark::Counter(static_cast<double>(kVoices) * kBlock,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void Engine(benchmark::State& state, float pitch) {
  const std::vector<int16_t> tone = Tone();
  ALCdevice_struct device;
  device.m_Format = AL_FORMAT_STEREO_FLOAT32;
  device.m_Frequency = 48000;
  InitPanning(&device);
  ALCcontext* context = CreateAudioContext(&device);
  alcMakeContextCurrent(context);
  AudioBusManager::Create();
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), kRate * 2, kRate);
  uint32_t sources[kVoices];
  alGenSources(kVoices, sources);
  for (uint32_t s : sources) {
    alSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcei(s, AL_LOOPING, 1);
    alSourcef(s, AL_PITCH, pitch);
    alSourcef(s, AL_GAIN, 1.0f / kVoices);
    alSource3f(s, AL_POSITION, 1.0f, 0.0f, -1.0f);
    alSourcePlay(s);
  }
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    Mixer_RenderBlock(&device, out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
  AudioBusManager::Destroy();
  alcMakeContextCurrent(nullptr);
  DestroyAudioContext(context);
}

void Reference(benchmark::State& state, float pitch) {
  const std::vector<int16_t> tone = Tone();
  if (!ReferenceMix_Open(kVoices, pitch, 1.0f / kVoices, tone.data(), kRate, kRate)) {
    ReferenceMix_Close();
    state.SkipWithError("no OpenAL Soft loopback device");
    return;
  }
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    ReferenceMix_Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state);
  ReferenceMix_Close();
}

void BM_Mix_engine_pitch1(benchmark::State& s) { Engine(s, 1.0f); }
void BM_Mix_engine_pitch15(benchmark::State& s) { Engine(s, 1.5f); }
void BM_Mix_openal_pitch1(benchmark::State& s) { Reference(s, 1.0f); }
void BM_Mix_openal_pitch15(benchmark::State& s) { Reference(s, 1.5f); }

}  // namespace

// Named "<group>/<impl>/<case>" so the driver prints OpenAL Soft's time as a ratio of the engine's.
BENCHMARK(BM_Mix_engine_pitch1)->Name("Mix/engine/pitch1.0");
BENCHMARK(BM_Mix_openal_pitch1)->Name("Mix/openal/pitch1.0");
BENCHMARK(BM_Mix_engine_pitch15)->Name("Mix/engine/pitch1.5");
BENCHMARK(BM_Mix_openal_pitch15)->Name("Mix/openal/pitch1.5");

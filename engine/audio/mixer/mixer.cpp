// Software mixer: resamples and ramps the playing sources into their buses and converts the block.
#include "engine/audio/mixer/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/audio/al/al.h"
#include "engine/audio/al/panning.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

namespace {

std::atomic<int64_t> g_LastMixTime{0};

constexpr int32_t kFracBits = 14;
constexpr uint32_t kFracOne = 1u << kFracBits;
constexpr uint32_t kFracMask = kFracOne - 1;

template <typename T>
float SampleValue(T v);
template <>
float SampleValue<uint8_t>(uint8_t v) {
  return (static_cast<float>(v) - 128.0f) / 128.0f;
}
template <>
float SampleValue<int16_t>(int16_t v) {
  return static_cast<float>(v) / 32768.0f;
}
template <>
float SampleValue<float>(float v) {
  return v;
}

uint32_t StepFor(const ALsource* s, const ALbuffer* b, const ALCdevice_struct* device) {
  const float step = s->m_PitchFactor * s->m_Pitch * static_cast<float>(b->m_Frequency) /
                     static_cast<float>(device->m_Frequency) * 16384.0f;
  // A hostile pitch must not turn into an undefined conversion.
  if (!(step > 0.0f)) return 0;
  if (step >= 2147483647.0f) return 0x7fffffffu;
  return static_cast<uint32_t>(static_cast<int32_t>(step));
}

bool Loops(const ALsource* s, const ALbuffer* b) { return s->m_bLooping && b->m_LoopEnd > b->m_LoopStart; }

// Frame i of a buffer, channel c; a frame past the data reads as the last one (never beyond it).
template <typename T, int C>
float Read(const ALbuffer* b, uint32_t frame, int32_t c) {
  const T* data = static_cast<const T*>(b->m_pData);
  if (frame >= b->m_Length) frame = b->m_Length - 1;
  return SampleValue<T>(data[static_cast<size_t>(frame) * C + c]);
}

// Where the fast path of a fetch must stop: the loop end while the position is inside the loop,
// else the buffer's end. Below it, frame p + 1 is the next frame of the same buffer.
uint32_t FastEnd(const ALsource* s, const ALbuffer* b, uint32_t p) {
  return Loops(s, b) && p < b->m_LoopEnd ? b->m_LoopEnd : b->m_Length;
}

// The integer part of a sample and the power-of-two scale that makes it a float; scaling by a power
// of two is exact, so it can move into the weights without changing a result.
inline float SampleRaw(uint8_t v) { return static_cast<float>(static_cast<int32_t>(v) - 128); }
inline float SampleRaw(int16_t v) { return static_cast<float>(v); }
inline float SampleRaw(float v) { return v; }
template <typename T>
constexpr float kSampleScale = 1.0f;
template <>
constexpr float kSampleScale<uint8_t> = 1.0f / 128.0f;
template <>
constexpr float kSampleScale<int16_t> = 1.0f / 32768.0f;

template <typename T, int C>
void FetchRun(float* __restrict out, int32_t frames, const T* __restrict data, uint64_t at, uint32_t step) {
  int32_t t = 0;
#if defined(__SSE2__)
  if constexpr (C == 1) {
    // Four frames at a time: the same arithmetic per lane as the scalar loop below.
    const __m128 scale = _mm_set1_ps(kSampleScale<T>);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 unit = _mm_set1_ps(1.0f / 16384.0f);
    const __m128i lanes = _mm_setr_epi32(0, static_cast<int32_t>(step), static_cast<int32_t>(2 * step),
                                         static_cast<int32_t>(3 * step));
    const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(kFracMask));
    for (; t + 4 <= frames; t += 4) {
      const size_t i0 = at >> kFracBits, i1 = (at + step) >> kFracBits, i2 = (at + 2ull * step) >> kFracBits,
                   i3 = (at + 3ull * step) >> kFracBits;
      const __m128 v0 = _mm_setr_ps(SampleRaw(data[i0]), SampleRaw(data[i1]), SampleRaw(data[i2]), SampleRaw(data[i3]));
      const __m128 v1 =
          _mm_setr_ps(SampleRaw(data[i0 + 1]), SampleRaw(data[i1 + 1]), SampleRaw(data[i2 + 1]), SampleRaw(data[i3 + 1]));
      const __m128i fr = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(at)), lanes), mask);
      const __m128 w1 = _mm_mul_ps(_mm_cvtepi32_ps(fr), unit);
      const __m128 a0 = _mm_mul_ps(_mm_sub_ps(one, w1), scale), a1 = _mm_mul_ps(w1, scale);
      _mm_storeu_ps(out + t, _mm_add_ps(_mm_mul_ps(v0, a0), _mm_mul_ps(v1, a1)));
      at += 4ull * step;
    }
  }
#endif
  for (; t < frames; ++t) {
    const T* s0 = data + static_cast<size_t>(at >> kFracBits) * C;
    const float w1 = static_cast<float>(static_cast<uint32_t>(at) & kFracMask) * (1.0f / 16384.0f);
    const float a0 = (1.0f - w1) * kSampleScale<T>, a1 = w1 * kSampleScale<T>;
    for (int32_t c = 0; c < C; ++c) out[t * C + c] = SampleRaw(s0[c]) * a0 + SampleRaw(s0[C + c]) * a1;
    at += step;
  }
}

template <typename T, int C>
int32_t Fetch(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
              const ALCdevice_struct* device) {
  const ALbuffer* cur = buffer;
  uint32_t p = source->m_Position_Samples;
  uint32_t f = source->m_Position_Fraction & kFracMask;
  const uint32_t step = StepFor(source, buffer, device);
  // A start at or past the end moves into the queue first.
  while (cur && p >= cur->m_Length) {
    p -= cur->m_Length;
    cur = cur->m_pQueueNext;
  }
  if (!cur || !cur->m_pData) return 0;
  const T* data = static_cast<const T*>(cur->m_pData);
  uint32_t end = FastEnd(source, cur, p);
  for (int32_t t = 0; t < frames; ++t) {
    // Run of frames whose position stays at most end - 2 through the last advance: both samples lie
    // in this buffer and no crossing needs handling, so the run needs no checks.
    if (p + 2 <= end) {
      const uint64_t at = (static_cast<uint64_t>(p) << kFracBits) | f;
      const uint64_t limit = (static_cast<uint64_t>(end - 1) << kFracBits) - 1;
      uint64_t run = static_cast<uint64_t>(frames - t);
      if (step > 0) run = std::min<uint64_t>(run, (limit - at) / step);
      if (run > 0) {
        FetchRun<T, C>(out + static_cast<size_t>(t) * C, static_cast<int32_t>(run), data, at, step);
        const uint64_t next = at + run * step;
        p = static_cast<uint32_t>(next >> kFracBits);
        f = static_cast<uint32_t>(next & kFracMask);
        t += static_cast<int32_t>(run);
        if (t >= frames) break;
      }
    }
    const float w1 = static_cast<float>(f) * (1.0f / 16384.0f);
    const float w0 = 1.0f - w1;
    if (p + 1 < end) {
      const T* s0 = data + static_cast<size_t>(p) * C;
      for (int32_t c = 0; c < C; ++c)
        out[t * C + c] = SampleValue<T>(s0[c]) * w0 + SampleValue<T>(s0[C + c]) * w1;
    } else {
      // The following frame is the loop start, the next queued buffer's first, or this one again.
      const ALbuffer* nextBuf = cur;
      uint32_t n = p + 1;
      if (Loops(source, cur) && p < cur->m_LoopEnd && n >= cur->m_LoopEnd) {
        n = cur->m_LoopStart;
      } else if (n >= cur->m_Length) {
        if (cur->m_pQueueNext && cur->m_pQueueNext->m_Length > 0 && cur->m_pQueueNext->m_pData) {
          nextBuf = cur->m_pQueueNext;
          n = 0;
        } else {
          n = p;
        }
      }
      for (int32_t c = 0; c < C; ++c)
        out[t * C + c] = Read<T, C>(cur, p, c) * w0 + Read<T, C>(nextBuf, n, c) * w1;
    }

    f += step;
    const uint32_t old = p;
    p += f >> kFracBits;
    f &= kFracMask;
    if (p < end) continue;
    if (Loops(source, cur) && p >= cur->m_LoopEnd && old < cur->m_LoopEnd) {
      p = cur->m_LoopStart + (p - cur->m_LoopEnd);
      if (p >= cur->m_Length) p = cur->m_LoopStart;  // a step longer than the loop
    } else {
      while (cur && p >= cur->m_Length) {
        p -= cur->m_Length;
        cur = cur->m_pQueueNext;
      }
      if (!cur || !cur->m_pData) return t;
      data = static_cast<const T*>(cur->m_pData);
    }
    end = FastEnd(source, cur, p);
  }
  return frames;
}

const FetchFunction kFetchTable[16] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    Fetch<uint8_t, 1>,  // 6
    Fetch<int16_t, 1>,  // 7
    nullptr,
    Fetch<float, 1>,  // 9
    nullptr,
    Fetch<uint8_t, 2>,  // 11
    Fetch<int16_t, 2>,  // 12
    nullptr,
    Fetch<float, 2>,  // 14
    nullptr,
};

bool Selected(const ALsource* s, const ALCdevice_struct* device) {
  return s->m_State == AL_PLAYING && s->m_pCurrentBuffer && (s->m_ListenerMask & device->m_ListenerMask) != 0;
}

}  // namespace

int64_t Mixer_GetLastMixTime() { return g_LastMixTime.load(std::memory_order_relaxed); }
void Mixer_SetLastMixTime(int64_t us) { g_LastMixTime.store(us, std::memory_order_relaxed); }

FetchFunction Mixer_FetchFor(int32_t channels, int32_t bytesPerSample) {
  if (channels < 1 || channels > 2 || bytesPerSample < 0 || bytesPerSample > 4) return nullptr;
  return kFetchTable[channels * 5 + bytesPerSample];
}

float ChannelRouteWeight(int32_t a, int32_t b, int32_t j, int32_t k) {
  if (a == 1) return 1.0f;
  if (a != 2) return 0.0f;
  const bool left = j == 0;
  switch (b) {
    case 1: return 0.5f;
    case 2: return j == k ? 1.0f : 0.0f;
    case 4: return k == (left ? 0 : 1) || k == (left ? 2 : 3) ? 1.0f : 0.0f;
    case 6:
      if (k == 2 || k == 3) return 0.5f;
      return k == (left ? 0 : 1) || k == (left ? 4 : 5) ? 1.0f : 0.0f;
    case 7:
      // The 6.1 order is FL FR FC LFE SL SR BC: each side goes to its front and side speaker.
      return k == (left ? 0 : 1) || k == (left ? 4 : 5) ? 1.0f : 0.0f;
    case 8:
      if (k == 2) return 0.707f;
      if (k == (left ? 0 : 1) || k == (left ? 6 : 7)) return 1.0f;
      if (k == (left ? 4 : 5)) return 0.5f;
      return 0.0f;
    default: return 0.0f;
  }
}

void MixSourceSamples(int32_t a, const float* src, int32_t b, float* dst, const float* previous, const float* gains,
                      int32_t c, int32_t d, int32_t e) {
  if (a < 1 || a > 2 || b < 1 || b > kMaxOutputChannels || e <= 0) return;  // more than 2 channels weigh 0
  float g[2][kMaxOutputChannels];
  float step[2][kMaxOutputChannels];
  bool ramps = false;
  for (int32_t j = 0; j < a; ++j)
    for (int32_t k = 0; k < b; ++k) {
      const float w = ChannelRouteWeight(a, b, j, k);
      g[j][k] = w * previous[k];
      step[j][k] = c >= 1 ? (w * gains[k] - g[j][k]) / static_cast<float>(c) : 0.0f;
      if (std::fabs(step[j][k]) > 1.1920929e-7f)
        ramps = true;
      else
        step[j][k] = 0.0f;
    }
  float* out = dst + static_cast<size_t>(d) * b;
  // The ramp: each pair with a step moves its gain frame by frame; the others add at a constant gain.
  int32_t t = 0;
  if (ramps) {
    const int32_t ramp = std::min(e, c);
    for (int32_t j = 0; j < a; ++j)
      for (int32_t k = 0; k < b; ++k) {
        float gain = g[j][k];
        if (step[j][k] != 0.0f) {
          for (int32_t i = 0; i < ramp; ++i) {
            out[static_cast<size_t>(i) * b + k] += gain * src[static_cast<size_t>(i) * a + j];
            gain += step[j][k];
          }
          g[j][k] = gain;
        } else if (std::fabs(gain) > 0.001f) {
          for (int32_t i = 0; i < ramp; ++i) out[static_cast<size_t>(i) * b + k] += gain * src[static_cast<size_t>(i) * a + j];
        }
      }
    t = ramp;
  }
  // After it every pair holds its gain; one at or below 0.001 adds nothing.
  for (int32_t j = 0; j < a; ++j)
    for (int32_t k = 0; k < b; ++k)
      if (std::fabs(g[j][k]) <= 0.001f) g[j][k] = 0.0f;
  if (a == 1 && b == 2) {
    const float g0 = g[0][0], g1 = g[0][1];
    for (; t < e; ++t) {
      const float x = src[t];
      out[2 * t] += g0 * x;
      out[2 * t + 1] += g1 * x;
    }
    return;
  }
  for (; t < e; ++t)
    for (int32_t j = 0; j < a; ++j) {
      const float x = src[static_cast<size_t>(t) * a + j];
      for (int32_t k = 0; k < b; ++k) out[static_cast<size_t>(t) * b + k] += g[j][k] * x;
    }
}

void MixDevice(ALCdevice_struct* device, void* out, int32_t frames) {
  ALCcontext* context = alcGetCurrentContext();
  AudioBusManager* manager = AudioBusManager::Get();
  if (!context || !manager || !manager->GetMainBus() || frames <= 0) return;
  manager->LockMixer();
  Mutex_Lock(&context->m_Lock);

  int32_t S = 0;
  for (const ALsource* s = context->m_pSourceHead; s; s = s->m_pNext)
    if (Selected(s, device)) S = std::max(S, FormatChannels(s->m_pCurrentBuffer->m_Format));
  const int32_t C = std::max(1, FormatChannels(device->m_Format));
  const int32_t B = FormatBytesPerSample(device->m_Format);
  manager->PrepareBuffers(S, C, frames);
  AudioBuffer* scratch = manager->GetScratchBuffer();
  const int64_t lastMix = Mixer_GetLastMixTime();

  for (ALsource* s = context->m_pSourceHead; s; s = s->m_pNext) {
    if (!Selected(s, device)) continue;
    const ALbuffer* buffer = s->m_pCurrentBuffer;
    if (!s->m_pBus) s->m_pBus = manager->GetMainBus();
    float* destination = s->m_pBus->GetInputBuffer()->Data();

    int32_t n = frames, first = 0;
    s->m_FramesMixed = 0;
    if (s->m_Position_Samples == 0 && lastMix > 0) {
      const int64_t d = (s->m_PlayTime - lastMix) * static_cast<int64_t>(buffer->m_Frequency) / 1000000;
      if (d >= 1 && d < frames) {
        first = static_cast<int32_t>(d);
        n = frames - first;
        s->m_FramesMixed = n;
      }
    }

    const bool justStarted = s->m_bJustStarted;
    if (justStarted) {
      s->m_Gain = s->m_TargetGain;
      SourceGains start;
      ComputeSourceGains(s, context, device, s->m_TargetGain, &start);
      std::copy(std::begin(start.gains), std::end(start.gains), s->m_PrevGains);
      s->m_bJustStarted = false;
    }
    SourceGains now;
    ComputeSourceGains(s, context, device, s->m_TargetGain, &now);

    const int32_t channels = FormatChannels(buffer->m_Format);
    const int32_t bytes = FormatBytesPerSample(buffer->m_Format);
    const FetchFunction fetch = Mixer_FetchFor(channels, bytes);
    if (!fetch) {
      g_DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
      continue;
    }
    s->m_PitchFactor = now.pitchFactor;
    const int32_t produced = fetch(scratch->Data(), n, buffer, s, device);
    MixSourceSamples(channels, scratch->Data(), C, destination, s->m_PrevGains, now.gains, justStarted ? 0 : n,
                     first, std::min(produced, n));
    std::copy(std::begin(now.gains), std::end(now.gains), s->m_PrevGains);
    s->m_PrevPitchFactor = now.pitchFactor;
    s->m_Gain = s->m_TargetGain;
  }

  scratch->Resize(C, frames);
  manager->MixDown(scratch->Data(), C, frames);
  const float* mixed = scratch->Data();
  const size_t total = static_cast<size_t>(C) * static_cast<size_t>(frames);
  if (B == 2) {
    auto* o = static_cast<int16_t*>(out);
    for (size_t i = 0; i < total; ++i) {
      float v = mixed[i] * 32768.0f;
      v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;  // NaN falls through as 0 below
      o[i] = v == v ? static_cast<int16_t>(v) : 0;
    }
  } else if (B == 4) {
    std::copy(mixed, mixed + total, static_cast<float*>(out));
  }

  Mixer_SetLastMixTime(Timing_GetTimeUs());
  manager->UnlockMixer();
  Mutex_Unlock(&context->m_Lock);
}

void UpdateSourcePositions(ALCdevice_struct* device, int32_t frames) {
  ALCcontext* context = alcGetCurrentContext();
  if (!context || frames <= 0) return;
  ContextLock lock(context);
  for (ALsource* s = context->m_pSourceHead; s; s = s->m_pNext) {
    if (s->m_State != AL_PLAYING || !s->m_pCurrentBuffer) continue;
    const int64_t n = s->m_FramesMixed > 0 ? s->m_FramesMixed : frames;
    const uint64_t total = (s->m_Position_Fraction & kFracMask) + static_cast<uint64_t>(n) *
                                                                       StepFor(s, s->m_pCurrentBuffer, device);
    const uint64_t advance = total >> kFracBits;
    uint64_t pos = s->m_Position_Samples + advance;
    s->m_Position_Fraction = static_cast<uint32_t>(total & kFracMask);
    s->m_FramesMixed = 0;
    for (;;) {
      const ALbuffer* b = s->m_pCurrentBuffer;
      if (Loops(s, b) && pos >= b->m_LoopEnd && pos - advance < b->m_LoopEnd) {
        pos = (pos - b->m_LoopEnd) % (b->m_LoopEnd - b->m_LoopStart) + b->m_LoopStart;  // Loops: end > start
        continue;
      }
      if (pos < b->m_Length) break;
      if (s->m_pQueueHead) {
        pos -= b->m_Length;
        s->m_pCurrentBuffer = b->m_pQueueNext;
        ++s->m_BuffersProcessed;
        if (!s->m_pCurrentBuffer) {
          s->m_State = AL_STOPPED;
          pos = 0;
          break;
        }
        continue;
      }
      s->m_State = AL_STOPPED;
      pos = 0;
      break;
    }
    s->m_Position_Samples = static_cast<uint32_t>(pos);
  }
}

void Mixer_RenderBlock(ALCdevice_struct* device, void* out, int32_t frames) {
  MixDevice(device, out, frames);
  UpdateSourcePositions(device, frames);
}

// Audio effect processors: gain, bitcrusher, delay, the two biquads, reverb and tremolo.
#include "engine/audio/effects/effects.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "engine/audio/effects/output_format.h"

namespace {

std::atomic<int32_t> g_OutputRate{48000};
std::atomic<int32_t> g_OutputChannels{2};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t ClampInt(float v, int32_t lo, int32_t hi) {
  if (!(v >= static_cast<float>(lo))) return lo;  // NaN lands on the minimum too
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int32_t>(std::floor(v));
}

const AudioEffectParam kBitcrusherParams[] = {{"bypass", 0, 1, 0, true},   {"gain", 0, FLT_MAX, 1.0f, false},
                                              {"factor", 1, 100, 20, true}, {"resolution", 2, 16, 8, true},
                                              {"mix", 0, 1, 0.8f, false}};
const AudioEffectParam kDelayParams[] = {{"bypass", 0, 1, 0, true},
                                         {"time", 0, 5, 0.2f, false},
                                         {"feedback", 0, 1, 0.5f, false},
                                         {"mix", 0, 1, 0.35f, false}};
const AudioEffectParam kGainParams[] = {{"bypass", 0, 1, 0, true}, {"gain", 0, FLT_MAX, 0.5f, false}};
const AudioEffectParam kHPF2Params[] = {
    {"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 1500, false}, {"q", 1, 100, 1.5f, false}};
const AudioEffectParam kLPF2Params[] = {
    {"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 500, false}, {"q", 1, 100, 1.5f, false}};
const AudioEffectParam kReverb1Params[] = {{"bypass", 0, 1, 0, true},
                                           {"size", 0, 1, 0.7f, false},
                                           {"damp", 0, 1, 0.1f, false},
                                           {"mix", 0, 1, 0.35f, false}};
const AudioEffectParam kTremoloParams[] = {{"bypass", 0, 1, 0, true}, {"rate", 0, 20, 5, false},
                                           {"intensity", 0, 1, 1, false}, {"offset", 0, 1, 0, false},
                                           {"shape", 0, 4, 0, true}};

struct ParamTable {
  const AudioEffectParam* rows;
  int32_t count;
};
const ParamTable kParamTables[kEffectTypeCount] = {
    {kBitcrusherParams, 5}, {kDelayParams, 4},   {kGainParams, 2},    {kHPF2Params, 3},
    {kLPF2Params, 3},       {kReverb1Params, 4}, {kTremoloParams, 5},
};

float ParamClamp(int32_t type, int32_t index, float v) {
  const AudioEffectParam& p = kParamTables[type].rows[index];
  return Clamp(v, p.minimum, p.maximum);
}

constexpr float kFastFollow = 0.974160f;  // e^-0.02617994
constexpr float kSlowFollow = 0.991311f;  // e^-0.008726646

}  // namespace

int32_t Audio_GetOutputRate() { return g_OutputRate.load(std::memory_order_relaxed); }
int32_t Audio_GetOutputChannels() { return g_OutputChannels.load(std::memory_order_relaxed); }
void Audio_SetOutputFormat(int32_t rate, int32_t channels) {
  g_OutputRate.store(rate > 0 ? rate : 48000, std::memory_order_relaxed);
  g_OutputChannels.store(channels >= 1 && channels <= 8 ? channels : 2, std::memory_order_relaxed);
}

int32_t AudioEffect_ParamCount(int32_t type) {
  return type >= 0 && type < kEffectTypeCount ? kParamTables[type].count : 0;
}
const AudioEffectParam* AudioEffect_Params(int32_t type) {
  return type >= 0 && type < kEffectTypeCount ? kParamTables[type].rows : nullptr;
}

std::unique_ptr<AudioEffect> CreateAudioEffect(int32_t type, const float* values) {
  switch (type) {
    case kEffectBitcrusher: return std::make_unique<BitcrusherEffect>(values);
    case kEffectDelay: return std::make_unique<DelayEffect>(values);
    case kEffectGain: return std::make_unique<GainEffect>(values);
    case kEffectHPF2: return std::make_unique<HPF2Effect>(values);
    case kEffectLPF2: return std::make_unique<LPF2Effect>(values);
    case kEffectReverb1: return std::make_unique<Reverb1Effect>(values);
    case kEffectTremolo: return std::make_unique<TremoloEffect>(values);
    default: return nullptr;
  }
}

void AudioEffect::SetParam(int32_t index, float value) {
  if (index == 0) m_bBypass = value != 0.0f;
}

// Gain.

GainEffect::GainEffect(const float* values) {
  m_Gain.c = kFastFollow;
  AudioEffect::SetParam(0, values[0]);
  m_Gain.target = m_Gain.current = ParamClamp(kEffectGain, 1, values[1]);
}

GainEffect::GainEffect(float gain) {
  m_Gain.c = kFastFollow;
  m_Gain.target = m_Gain.current = gain;
}

void GainEffect::SetParam(int32_t index, float value) {
  if (index == 1)
    m_Gain.target = ParamClamp(kEffectGain, 1, value);
  else
    AudioEffect::SetParam(index, value);
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
  for (int32_t f = 0; f < frames; ++f) {
    const float g = m_Gain.Next();  // the follower moves on while bypassed
    if (m_bBypass) continue;
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] *= g;
  }
}

// Bitcrusher.

BitcrusherEffect::BitcrusherEffect(const float* values) {
  m_Gain.c = kSlowFollow;
  AudioEffect::SetParam(0, values[0]);
  m_Gain.target = m_Gain.current = ParamClamp(kEffectBitcrusher, 1, values[1]);
  m_Factor = ClampInt(values[2], 1, 100);
  m_Resolution = ClampInt(values[3], 2, 16);
  m_Mix.Reset(ParamClamp(kEffectBitcrusher, 4, values[4]));
}

void BitcrusherEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 1: m_Gain.target = ParamClamp(kEffectBitcrusher, 1, value); break;
    case 2: m_Factor = ClampInt(value, 1, 100); break;
    case 3: m_Resolution = ClampInt(value, 2, 16); break;
    case 4: m_Mix.Set(ParamClamp(kEffectBitcrusher, 4, value)); break;
    default: AudioEffect::SetParam(index, value); break;
  }
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t used = std::min(channels, kEffectStateChannels);  // further channels pass through
  const int32_t levels = static_cast<int32_t>(std::pow(2.0, m_Resolution - 1));
  const float positive = static_cast<float>(levels - 1), negative = static_cast<float>(levels);
  for (int32_t f = 0; f < frames; ++f) {
    const float g = m_Gain.Next();
    const float m = m_Mix.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < used; ++c) {
      const float in = frame[c];
      if (m_Counter == 0) m_Held[c] = Clamp(g * in, -1.0f, 1.0f);
      if (m_bBypass) continue;
      const float q = m_Held[c] > 0.0f ? positive : negative;
      m_Held[c] = std::round(q * m_Held[c]) / q;
      frame[c] = (1.0f - m) * in + m * m_Held[c];
    }
    m_Counter = (m_Counter + 1) % m_Factor;
  }
}

// Delay.

DelayEffect::DelayEffect(const float* values)
    : m_Rate(static_cast<float>(Audio_GetOutputRate())),
      m_LineChannels(Audio_GetOutputChannels()),
      m_LineFrames(static_cast<int32_t>(m_Rate * 5.0f + 1.0f)),
      m_Line(static_cast<size_t>(m_LineChannels) * m_LineFrames, 0.0f),
      m_Position(m_LineChannels, 0) {
  AudioEffect::SetParam(0, values[0]);
  m_Time.Reset(ParamClamp(kEffectDelay, 1, values[1]));
  m_Feedback.Reset(ParamClamp(kEffectDelay, 2, values[2]));
  m_Mix.Reset(ParamClamp(kEffectDelay, 3, values[3]));
}

void DelayEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 1: m_Time.Set(ParamClamp(kEffectDelay, 1, value)); break;
    case 2: m_Feedback.Set(ParamClamp(kEffectDelay, 2, value)); break;
    case 3: m_Mix.Set(ParamClamp(kEffectDelay, 3, value)); break;
    default: AudioEffect::SetParam(index, value); break;
  }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
  // The line was sized for the channels of the output when the delay was made; channels beyond
  // those pass through rather than run off the end of it.
  const int32_t used = std::min(channels, m_LineChannels);
  const int32_t L = m_LineFrames;
  for (int32_t f = 0; f < frames; ++f) {
    const float t = m_Time.Next();
    const float fb = m_Feedback.Next();
    float m = m_Mix.Next();
    if (m_bBypass) m = 0.0f;  // the line keeps recording, so the tail survives the bypass
    const float d = m_Rate * t;
    const int32_t k = static_cast<int32_t>(d);
    const float fr = d - static_cast<float>(k);
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < used; ++c) {
      float* line = m_Line.data() + static_cast<size_t>(c) * L;
      int32_t& pos = m_Position[c];
      int32_t r0 = pos - k, r1 = pos - k - 1;
      while (r0 < 0) r0 += L;
      while (r1 < 0) r1 += L;
      const float a0 = line[r0], a1 = line[r1];
      const float x = frame[c];
      pos = (pos + 1) % L;
      const float y = a0 + (a1 - a0) * fr;
      line[pos] = fb * y + x;
      frame[c] = (1.0f - m) * x + m * y;
    }
  }
}

// Second-order filters.

Biquad2Effect::Biquad2Effect(const float* values, bool highPass) : m_bHighPass(highPass) {
  AudioEffect::SetParam(0, values[0]);
  m_Cutoff = values[1];
  m_Q = values[2];
  Recompute();
}

void Biquad2Effect::Recompute() {
  const float fs = static_cast<float>(Audio_GetOutputRate());
  m_Cutoff = Clamp(m_Cutoff, 10.0f, std::min(20000.0f, fs / 2.0f));
  m_Q = Clamp(m_Q, 1.0f, 100.0f);
  const float w0 = 6.2831855f * m_Cutoff / fs;
  const float cs = std::cos(w0), sn = std::sin(w0);
  const float alpha = sn / (2.0f * m_Q);
  const float a0 = 1.0f + alpha;
  if (m_bHighPass) {
    m_B0 = m_B2 = (1.0f + cs) / 2.0f / a0;
    m_B1 = -(1.0f + cs) / a0;
  } else {
    m_B0 = m_B2 = (1.0f - cs) / 2.0f / a0;
    m_B1 = (1.0f - cs) / a0;
  }
  m_A1 = -2.0f * cs / a0;
  m_A2 = (1.0f - alpha) / a0;
}

void Biquad2Effect::SetParam(int32_t index, float value) {
  switch (index) {
    case 1: m_Cutoff = value; Recompute(); break;
    case 2: m_Q = value; Recompute(); break;
    default: AudioEffect::SetParam(index, value); break;
  }
}

void Biquad2Effect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t used = std::min(channels, kEffectStateChannels);
  for (int32_t f = 0; f < frames; ++f) {
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < used; ++c) {
      const float x = frame[c];
      const float y = m_B0 * x + m_B1 * m_X1[c] + m_B2 * m_X2[c] - m_A1 * m_Y1[c] - m_A2 * m_Y2[c];
      m_X2[c] = m_X1[c];
      m_X1[c] = x;
      m_Y2[c] = m_Y1[c];
      m_Y1[c] = y;
      if (!m_bBypass) frame[c] = y;
    }
  }
}

// Reverb.

namespace {
constexpr int32_t kCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllPassLengths[4] = {556, 441, 341, 225};
constexpr int32_t kStereoSpread = 23;
}  // namespace

Reverb1Effect::Reverb1Effect(const float* values) {
  size_t total = 0;
  for (int32_t slot = 0; slot < kEffectStateChannels; ++slot) {
    const int32_t extra = (slot & 1) ? kStereoSpread : 0;
    for (int32_t n : kCombLengths) total += static_cast<size_t>(n + extra);
    for (int32_t n : kAllPassLengths) total += static_cast<size_t>(n + extra);
  }
  m_Storage = std::make_unique<float[]>(total);  // zeroed
  float* p = m_Storage.get();
  for (int32_t slot = 0; slot < kEffectStateChannels; ++slot) {
    const int32_t extra = (slot & 1) ? kStereoSpread : 0;
    for (int32_t i = 0; i < 8; ++i) {
      m_Combs[slot][i].buffer = p;
      m_Combs[slot][i].length = kCombLengths[i] + extra;
      p += m_Combs[slot][i].length;
    }
    for (int32_t i = 0; i < 4; ++i) {
      m_AllPasses[slot][i].buffer = p;
      m_AllPasses[slot][i].length = kAllPassLengths[i] + extra;
      p += m_AllPasses[slot][i].length;
    }
  }
  AudioEffect::SetParam(0, values[0]);
  SetParam(1, values[1]);
  SetParam(2, values[2]);
  m_Mix.Reset(ParamClamp(kEffectReverb1, 3, values[3]));
}

void Reverb1Effect::SetParam(int32_t index, float value) {
  switch (index) {
    case 1: {
      const float feedback = Clamp(ParamClamp(kEffectReverb1, 1, value) * 0.28f + 0.7f, 0.0f, 1.0f);
      for (auto& slot : m_Combs)
        for (Comb& comb : slot) comb.feedback = feedback;
      break;
    }
    case 2: {
      const float damp1 = Clamp(ParamClamp(kEffectReverb1, 2, value) * 0.4f, 0.0f, 1.0f);
      for (auto& slot : m_Combs)
        for (Comb& comb : slot) {
          comb.damp1 = damp1;
          comb.damp2 = 1.0f - damp1;
        }
      break;
    }
    case 3: m_Mix.Set(ParamClamp(kEffectReverb1, 3, value)); break;
    default: AudioEffect::SetParam(index, value); break;
  }
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t used = std::min(channels, kEffectStateChannels);
  for (int32_t f = 0; f < frames; ++f) {
    float m = m_Mix.Next();
    if (m_bBypass) m = 0.0f;  // the reverb runs on, keeping its tail
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < used; ++c) {
      const float x = frame[c];
      const float in = x * 0.015f;
      float acc = 0.0f;
      for (Comb& comb : m_Combs[c]) {
        const float o = comb.buffer[comb.index];
        comb.store = o * comb.damp2 + comb.store * comb.damp1;
        comb.buffer[comb.index] = comb.store * comb.feedback + in;
        if (++comb.index >= comb.length) comb.index = 0;
        acc += o;
      }
      float v = acc;
      for (AllPass& ap : m_AllPasses[c]) {
        const float b = ap.buffer[ap.index];
        ap.buffer[ap.index] = b * 0.5f + v;
        if (++ap.index >= ap.length) ap.index = 0;
        v = b - v;
      }
      frame[c] = (1.0f - m) * x + m * v;
    }
  }
}

// Wavetable oscillator and tremolo.

namespace {
constexpr int32_t kTableSize = 512;
constexpr int32_t kShapes = 5;
float g_Tables[kShapes][kTableSize];
std::once_flag g_TablesOnce;

void BuildTables() {
  for (int32_t j = 0; j < kTableSize; ++j) {
    const double x = static_cast<double>(j) / kTableSize;
    g_Tables[0][j] = static_cast<float>(1.0 - x);
    g_Tables[1][j] = static_cast<float>(x);
    g_Tables[2][j] = static_cast<float>((std::sin(2.0 * M_PI * x - M_PI / 2.0) + 1.0) / 2.0);
    g_Tables[3][j] = x < 0.5 ? 0.0f : 1.0f;
    g_Tables[4][j] = static_cast<float>(x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x);
  }
}
}  // namespace

WavetableLFO::WavetableLFO() { std::call_once(g_TablesOnce, BuildTables); }  // oscillators may be made on any thread

float WavetableLFO::Next() {
  if (m_Shape < 0 || m_Shape >= kShapes) return 1.0f;
  const float* table = g_Tables[m_Shape];
  const float p = Clamp(m_Phase, 0.0f, 1.0f) * kTableSize;
  int32_t i = static_cast<int32_t>(p);
  const float f = p - static_cast<float>(i);
  if (i >= kTableSize) i -= kTableSize;
  const float a = table[i];
  const float n = table[i + 1 >= kTableSize ? i + 1 - kTableSize : i + 1];
  m_Phase += m_Increment;
  while (m_Phase >= 1.0f) m_Phase -= 1.0f;
  return a + (n - a) * f;
}

void WavetableLFO::SetRate(float rate) {
  m_Rate = Clamp(rate, 0.0f, 20.0f);
  m_Increment = m_Rate / m_SampleRate;
}

void WavetableLFO::SetSampleRate(float rate) {
  m_SampleRate = rate > 0.0f ? rate : 48000.0f;
  m_Increment = m_Rate / m_SampleRate;
}

void WavetableLFO::SetShape(int32_t shape) { m_Shape = shape < 0 ? 0 : shape > 4 ? 4 : shape; }

void WavetableLFO::SetOffset(float offset) {
  offset = Clamp(offset, 0.0f, 1.0f);
  m_Phase += offset - m_Offset;
  while (m_Phase >= 1.0f) m_Phase -= 1.0f;
  while (m_Phase < 0.0f) m_Phase += 1.0f;
  m_Offset = offset;
}

TremoloEffect::TremoloEffect(const float* values) {
  m_Intensity.c = kSlowFollow;
  AudioEffect::SetParam(0, values[0]);
  SetParam(1, values[1]);
  SetParam(3, values[3]);
  SetParam(4, values[4]);
  m_Intensity.target = m_Intensity.current = ParamClamp(kEffectTremolo, 2, values[2]);
  const float rate = static_cast<float>(Audio_GetOutputRate());
  for (WavetableLFO& lfo : m_Lfo) lfo.SetSampleRate(rate);
}

void TremoloEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 1:
      for (WavetableLFO& lfo : m_Lfo) lfo.SetRate(value);
      break;
    case 2: m_Intensity.target = ParamClamp(kEffectTremolo, 2, value); break;
    case 3:
      for (int32_t c = 1; c < kEffectStateChannels; c += 2) m_Lfo[c].SetOffset(value);
      break;
    case 4:
      for (WavetableLFO& lfo : m_Lfo) lfo.SetShape(ClampInt(value, 0, 4));
      break;
    default: AudioEffect::SetParam(index, value); break;
  }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t used = std::min(channels, kEffectStateChannels);
  for (int32_t f = 0; f < frames; ++f) {
    const float b = m_Intensity.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < used; ++c) {
      const float v = m_Lfo[c].Next();  // oscillators run on while bypassed
      if (!m_bBypass) frame[c] *= 1.0f - b + b * v;
    }
  }
}

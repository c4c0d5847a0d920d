// Audio effect processors: in-place DSP on interleaved float frames, run by the buses on the mixer thread.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kEffectStateChannels = 8;  // per-channel state of the bitcrusher, filters, reverb and tremolo

enum AudioEffectType : int32_t {
  kEffectBitcrusher = 0,
  kEffectDelay = 1,
  kEffectGain = 2,
  kEffectHPF2 = 3,
  kEffectLPF2 = 4,
  kEffectReverb1 = 5,
  kEffectTremolo = 6,
  kEffectTypeCount = 7,
};

// Processor base. Process never allocates; SetParam is called with the mixer lock held so that a
// block never sees half of a change.
class AudioEffect {
 public:
  virtual ~AudioEffect() = default;
  virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
  // Index 0 is bypass for every processor; unknown indices are ignored.
  virtual void SetParam(int32_t index, float value);
  bool Bypassed() const { return m_bBypass; }

 protected:
  bool m_bBypass = false;
};

// Linear move to a target over 720 frames.
struct Glide {
  float target = 0.0f, current = 0.0f, step = 0.0f;
  int32_t remaining = 0;
  void Reset(float v) { target = current = v; step = 0.0f; remaining = 0; }
  void Set(float v) {
    target = v;
    remaining = 720;
    step = (target - current) / 720.0f;
  }
  float Next() {
    if (remaining > 0) {
      --remaining;
      current += step;
    } else {
      current = target;
      step = 0.0f;
    }
    return current;
  }
};

// One-pole follower: current = current * c + target * (1 - c) per frame.
struct Follower {
  float target = 0.0f, current = 0.0f, c = 0.0f;
  float Next() { return current = current * c + target * (1.0f - c); }
};

class GainEffect : public virtual AudioEffect {
 public:
  explicit GainEffect(const float* values);  // bypass, gain
  GainEffect(float gain);                    // a bus's gain stage
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;
  float TargetGain() const { return m_Gain.target; }
  float CurrentGain() const { return m_Gain.current; }

 private:
  Follower m_Gain;
};

class BitcrusherEffect : public virtual AudioEffect {
 public:
  explicit BitcrusherEffect(const float* values);  // bypass, gain, factor, resolution, mix
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  Follower m_Gain;
  int32_t m_Factor = 20;
  int32_t m_Resolution = 8;
  Glide m_Mix;
  float m_Held[kEffectStateChannels] = {};
  int32_t m_Counter = 0;
};

class DelayEffect : public virtual AudioEffect {
 public:
  explicit DelayEffect(const float* values);  // bypass, time, feedback, mix
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;
  int32_t LineChannels() const { return m_LineChannels; }

 private:
  Glide m_Time, m_Feedback, m_Mix;
  float m_Rate;
  int32_t m_LineChannels;
  int32_t m_LineFrames;
  std::vector<float> m_Line;        // channel c's line at c * m_LineFrames
  std::vector<int32_t> m_Position;  // one write position per channel
};

// The cookbook biquad; the high-pass and low-pass differ only in their coefficients.
class Biquad2Effect : public virtual AudioEffect {
 public:
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;
  float Cutoff() const { return m_Cutoff; }

 protected:
  Biquad2Effect(const float* values, bool highPass);  // bypass, cutoff, q
  void Recompute();

 private:
  bool m_bHighPass;
  float m_Cutoff = 0.0f, m_Q = 1.0f;
  float m_B0 = 0.0f, m_B1 = 0.0f, m_B2 = 0.0f, m_A1 = 0.0f, m_A2 = 0.0f;
  float m_X1[kEffectStateChannels] = {}, m_X2[kEffectStateChannels] = {};
  float m_Y1[kEffectStateChannels] = {}, m_Y2[kEffectStateChannels] = {};
};

class HPF2Effect : public Biquad2Effect {
 public:
  explicit HPF2Effect(const float* values) : Biquad2Effect(values, true) {}
};

class LPF2Effect : public Biquad2Effect {
 public:
  explicit LPF2Effect(const float* values) : Biquad2Effect(values, false) {}
};

class Reverb1Effect : public virtual AudioEffect {
 public:
  explicit Reverb1Effect(const float* values);  // bypass, size, damp, mix
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  struct Comb {
    float damp1 = 0.0f, damp2 = 1.0f, feedback = 0.0f, store = 0.0f;
    float* buffer = nullptr;
    int32_t length = 0, index = 0;
  };
  struct AllPass {
    float* buffer = nullptr;
    int32_t length = 0, index = 0;
  };
  Comb m_Combs[kEffectStateChannels][8];
  AllPass m_AllPasses[kEffectStateChannels][4];
  std::unique_ptr<float[]> m_Storage;  // every comb and all-pass buffer
  Glide m_Mix;
};

class WavetableLFO {
 public:
  WavetableLFO();
  float Next();
  void SetRate(float rate);
  void SetSampleRate(float rate);
  void SetShape(int32_t shape);
  void SetOffset(float offset);  // moves the phase by the change of offset
  float Phase() const { return m_Phase; }

 private:
  float m_SampleRate = 48000.0f;
  int32_t m_Shape = 0;
  float m_Rate = 0.0f;
  float m_Phase = 0.0f;
  float m_Increment = 0.0f;
  float m_Offset = 0.0f;
};

class TremoloEffect : public virtual AudioEffect {
 public:
  explicit TremoloEffect(const float* values);  // bypass, rate, intensity, offset, shape
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  Follower m_Intensity;
  WavetableLFO m_Lfo[kEffectStateChannels];
};

// Parameter table of an effect type; row 0 is bypass.
struct AudioEffectParam {
  const char* name;
  float minimum, maximum, defaultValue;
  bool integer;
};
int32_t AudioEffect_ParamCount(int32_t type);  // 0 for an unknown type
const AudioEffectParam* AudioEffect_Params(int32_t type);
// The processor of a type made from its parameter values; null for an unknown type.
std::unique_ptr<AudioEffect> CreateAudioEffect(int32_t type, const float* values);

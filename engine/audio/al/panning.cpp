// Spatialisation: speaker layouts, the 512-direction panning table and the per-source gain record.
#include "engine/audio/al/panning.h"

#include <cmath>

#include "engine/audio/al/al.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

struct Speaker {
  float degrees;
  int32_t channel;
};

struct Layout {
  int32_t outputs;
  const int32_t* table;
  const Speaker* speakers;
  int32_t speakerCount;
};

constexpr int32_t kMonoTable[] = {kChanFrontCentre};
constexpr int32_t kStereoTable[] = {kChanFrontLeft, kChanFrontRight};
constexpr Speaker kStereoSpeakers[] = {{-90, kChanFrontLeft}, {90, kChanFrontRight}};
constexpr int32_t kQuadTable[] = {kChanFrontLeft, kChanFrontRight, kChanBackLeft, kChanBackRight};
constexpr Speaker kQuadSpeakers[] = {
    {-135, kChanBackLeft}, {-45, kChanFrontLeft}, {45, kChanFrontRight}, {135, kChanBackRight}};
constexpr int32_t k51Table[] = {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLFE, kChanBackLeft, kChanBackRight};
constexpr Speaker k51Speakers[] = {
    {-110, kChanBackLeft}, {-30, kChanFrontLeft}, {0, kChanFrontCentre}, {30, kChanFrontRight}, {110, kChanBackRight}};
constexpr int32_t k61Table[] = {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLFE,
                                kChanSideLeft,  kChanSideRight,  kChanBackCentre};
constexpr Speaker k61Speakers[] = {{-90, kChanSideLeft},    {-30, kChanFrontLeft}, {0, kChanFrontCentre},
                                   {30, kChanFrontRight},  {90, kChanSideRight},  {180, kChanBackCentre}};
constexpr int32_t k71Table[] = {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLFE,
                                kChanSideLeft,  kChanSideRight,  kChanBackLeft,    kChanBackRight};
constexpr Speaker k71Speakers[] = {{-150, kChanBackLeft},  {-90, kChanSideLeft},   {-30, kChanFrontLeft},
                                   {0, kChanFrontCentre}, {30, kChanFrontRight},  {90, kChanSideRight},
                                   {150, kChanBackRight}};

// Device formats are picked by channel count, which names the same layout for every sample width.
Layout LayoutFor(int32_t format) {
  switch (FormatChannels(format)) {
    case 2: return {2, kStereoTable, kStereoSpeakers, 2};
    case 4: return {4, kQuadTable, kQuadSpeakers, 4};
    case 6: return {6, k51Table, k51Speakers, 5};
    case 7: return {7, k61Table, k61Speakers, 6};
    case 8: return {8, k71Table, k71Speakers, 7};
    default: return {1, kMonoTable, nullptr, 0};
  }
}

float EntryAngle(int i) {
  const float fi = static_cast<float>(i);
  if (i < 128) return std::atan(fi / static_cast<float>(128 - i));
  if (i < 256) return kHalfPi + std::atan((fi - 128.0f) / static_cast<float>(256 - i));
  if (i < 384) return std::atan((fi - 256.0f) / static_cast<float>(384 - i)) - kPi;
  return std::atan((fi - 384.0f) / static_cast<float>(512 - i)) - kHalfPi;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Turns a world vector into listener space (right, up, back).
void Turn(const float v[3], const float r[3], const float up[3], const float back[3], float out[3]) {
  out[0] = Dot(v, r);
  out[1] = Dot(v, up);
  out[2] = Dot(v, back);
}

// A position, velocity or direction that is not finite counts as zero, so one bad emitter
// cannot put NaN into the mix.
void ZeroIfNotFinite(float v[3]) {
  if (!Finite3(v)) v[0] = v[1] = v[2] = 0.0f;
}

float Attenuation(int32_t model, float distance, float r, float m, float f) {
  float c = distance < r ? r : distance;
  if (c > m) c = m;
  switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED:
      if (m < r) return 1.0f;
      distance = c;
      [[fallthrough]];
    case AL_INVERSE_DISTANCE: {
      const float q = (distance - r) * f + r;
      return r > 0.0f && q > 0.0f ? r / q : 1.0f;
    }
    case AL_LINEAR_DISTANCE_CLAMPED:
      if (m < r) return 1.0f;
      distance = c;
      [[fallthrough]];
    case AL_LINEAR_DISTANCE:
      if (m == r) return 1.0f;
      return 1.0f - ((distance < m ? distance : m) - r) * f / (m - r);
    case AL_EXPONENT_DISTANCE_CLAMPED:
      if (m < r) return 1.0f;
      distance = c;
      [[fallthrough]];
    case AL_EXPONENT_DISTANCE:
      if (distance > 0.0f && r > 0.0f) return static_cast<float>(std::pow(static_cast<double>(distance / r), -static_cast<double>(f)));
      return 1.0f;
    case AL_INVERSE_DISTANCE_FADED: {
      const float q = (c - r) * f + r;
      if (!(r < m && r > 0.0f && q > 0.0f)) return 1.0f;
      const float fade = static_cast<float>(std::pow(static_cast<double>((m - c) / (m - r)), static_cast<double>(c / m)));
      return fade * (r / q);
    }
    case AL_EXPONENT_DISTANCE_FADED: {
      if (!(r < m && r > 0.0f)) return 1.0f;
      const float fade = static_cast<float>(std::pow(static_cast<double>((m - c) / (m - r)), static_cast<double>(c / m)));
      return fade * static_cast<float>(std::pow(static_cast<double>(c / r), -static_cast<double>(f)));
    }
    default: return 1.0f;
  }
}

}  // namespace

void NormalizeVector(float v[3]) {
  const float length = std::sqrt(Dot(v, v));
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

int32_t DirectionToPanIndex(float front, float right) {
  const float d = std::fabs(front) + std::fabs(right);
  int32_t p = 0;
  if (d > 0.0f && std::isfinite(d)) p = static_cast<int32_t>(128.0f * std::fabs(right) / d + 0.5f);
  if (front < 0.0f) p = 256 - p;
  if (right < 0.0f) p = 512 - p;
  return p % 512;
}

void InitPanning(ALCdevice_struct* device) {
  const Layout layout = LayoutFor(device->m_Format);
  device->m_NumOutputChannels = layout.outputs;
  for (int k = 0; k < kMaxOutputChannels; ++k) device->m_OutputChannels[k] = k < layout.outputs ? layout.table[k] : 0;

  float angles[8];
  for (int s = 0; s < layout.speakerCount; ++s)
    angles[s] = static_cast<float>(layout.speakers[s].degrees * 3.141592653589793 / 180.0);

  for (int i = 0; i < kPanningEntries; ++i) {
    float* gains = device->m_PanningLUT[i];
    for (int c = 0; c < kMaxOutputChannels; ++c) gains[c] = 0.0f;
    if (layout.outputs == 1) {
      gains[kChanFrontCentre] = 1.0f;
      continue;
    }
    const float t = EntryAngle(i);
    const int n = layout.speakerCount;
    int k = 0;
    while (k < n - 1 && !(angles[k] <= t && t < angles[k + 1])) ++k;
    if (k < n - 1) {
      const float u = (t - angles[k]) * kHalfPi / (angles[k + 1] - angles[k]);
      gains[layout.speakers[k].channel] = std::cos(u);
      gains[layout.speakers[k + 1].channel] = std::sin(u);
    } else {
      const float tw = t < angles[0] ? t + kTwoPi : t;
      const float u = (tw - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
      gains[layout.speakers[n - 1].channel] = std::cos(u);
      gains[layout.speakers[0].channel] = std::sin(u);
    }
  }
}

void ComputeSourceGains(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                        float gain, SourceGains* record) {
  const float D = source->m_DopplerFactor * context->m_DopplerFactor;

  float pos[3], vel[3], dir[3], listenerVel[3] = {0.0f, 0.0f, 0.0f};
  if (source->m_bRelative) {
    for (int i = 0; i < 3; ++i) {
      pos[i] = source->m_Position[i];
      vel[i] = source->m_Velocity[i];
      dir[i] = source->m_Direction[i];
    }
  } else {
    float at[3], up[3], right[3], back[3], rel[3];
    for (int i = 0; i < 3; ++i) {
      at[i] = context->m_ListenerAt[i];
      up[i] = context->m_ListenerUp[i];
      rel[i] = source->m_Position[i] - context->m_ListenerPosition[i];
    }
    ZeroIfNotFinite(at);
    ZeroIfNotFinite(up);
    NormalizeVector(at);
    NormalizeVector(up);
    right[0] = at[1] * up[2] - at[2] * up[1];
    right[1] = at[2] * up[0] - at[0] * up[2];
    right[2] = at[0] * up[1] - at[1] * up[0];
    NormalizeVector(right);  // parallel at and up leave it zero: every source then sits on the centre line
    for (int i = 0; i < 3; ++i) back[i] = -at[i];
    Turn(rel, right, up, back, pos);
    Turn(source->m_Velocity, right, up, back, vel);
    Turn(source->m_Direction, right, up, back, dir);
    Turn(context->m_ListenerVelocity, right, up, back, listenerVel);
  }
  ZeroIfNotFinite(pos);
  ZeroIfNotFinite(vel);
  ZeroIfNotFinite(dir);
  ZeroIfNotFinite(listenerVel);

  const float distance = std::sqrt(Dot(pos, pos));
  float toListener[3] = {-pos[0], -pos[1], -pos[2]};
  NormalizeVector(toListener);
  NormalizeVector(dir);

  const float r = source->m_RefDistance;
  const float A = Attenuation(source->m_DistanceModel, distance, r, source->m_MaxDistance, source->m_RolloffFactor);

  // Two unit vectors can have a dot product a rounding step beyond 1, where acos has no value.
  float cosine = Dot(toListener, dir);
  cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
  const float angle = std::acos(cosine) * 180.0f / kPi;
  const float inner = source->m_ConeInnerAngle, outer = source->m_ConeOuterAngle;
  float K = 1.0f;
  if (angle >= inner && angle <= outer) {
    if (outer > inner) K = 1.0f + (source->m_ConeOuterGain - 1.0f) * (angle - inner) / (outer - inner);
  } else if (angle > outer) {
    K = source->m_ConeOuterGain;
  }

  float G = K * A * gain;
  if (G > source->m_MaxGain) G = source->m_MaxGain;
  if (G < source->m_MinGain) G = source->m_MinGain;
  G *= context->m_ListenerGain;

  const int32_t outputs = device->m_NumOutputChannels;
  for (int k = 0; k < kMaxOutputChannels; ++k) record->gains[k] = 0.0f;
  record->pitchFactor = 1.0f;

  if (source->m_b2D) {
    for (int k = 0; k < outputs && k < kMaxOutputChannels; ++k) record->gains[k] = G;
  } else {
    if (D != 0.0f) {
      const float S = context->m_SpeedOfSound * context->m_DopplerVelocity;
      const float M = S / D;
      auto limit = [M](float v) { return v >= M ? M - 1.0f : v <= -M ? 1.0f - M : v; };
      const float vs = limit(Dot(toListener, vel));
      const float vl = limit(Dot(toListener, listenerVel));
      record->pitchFactor = (S - vl * D) / (S - vs * D);
    }
    const float e = distance > r ? distance : r;
    float x = pos[0], z = pos[2];
    if (e > 0.0f) {
      x /= e;
      z /= e;
    }
    const float W = std::sqrt(x * x + z * z);
    const float* pan = device->m_PanningLUT[DirectionToPanIndex(-z, x)];
    const float spread = (1.0f - W) / std::sqrt(static_cast<float>(outputs));
    for (int k = 0; k < outputs && k < kMaxOutputChannels; ++k) {
      const int32_t c = device->m_OutputChannels[k];
      record->gains[k] = c == kChanLFE ? G : (W * pan[c] + spread) * G;
    }
  }

  // An infinite gain times a zero weight would still give NaN; keep the mix clean.
  for (float& g : record->gains)
    if (!std::isfinite(g)) g = 0.0f;
  if (!std::isfinite(record->pitchFactor)) record->pitchFactor = 1.0f;
}

// The timed gain fader: a linear ramp against the runtime's microsecond clock.
#pragma once
#include <cstdint>

struct GainFader {
  float current = 1.0f;  // what users are told
  float start = 1.0f;
  float target = 1.0f;
  float delta = 0.0f;
  int64_t startTime = 0;  // microseconds (Timing_GetTimeUs)
  int64_t endTime = 0;
  float inverseDuration = 0.0f;

  void Init(float value);
  // The value of the last Update (or of a Set without a ramp); never advances by itself.
  float Get() const { return current; }
  // Ramps to target over ms milliseconds; 0 or less jumps at once. The gain is not clamped.
  void Set(float target, int64_t ms);
  void Update();
};

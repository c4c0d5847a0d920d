// The timed gain fader.
#include "engine/audio/manager/gain_fader.h"

#include "engine/platform/timing.h"

void GainFader::Init(float value) {
  current = start = target = value;
  delta = 0.0f;
  startTime = endTime = 0;
  inverseDuration = 0.0f;
}

void GainFader::Set(float to, int64_t ms) {
  target = to;
  const int64_t now = Timing_GetTimeUs();
  if (ms > 0) {
    start = current;  // a ramp begun mid-ramp starts from where the old one stands
    delta = target - start;
    startTime = now;
    const int64_t duration = ms * 1000;
    inverseDuration = 1.0f / static_cast<float>(duration);
    endTime = now + duration;
  } else {
    current = target;
    endTime = now;
  }
}

void GainFader::Update() {
  const int64_t now = Timing_GetTimeUs();
  if (now < endTime) {
    float t = static_cast<float>(now - startTime) * inverseDuration;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    current = t * delta + start;
  } else {
    current = target;
  }
}

// Audio sources: generation with the free list, play states, queues and the source parameters.
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"

namespace {

void Append(ALCcontext* context, ALsource* s) {
  s->m_pNext = nullptr;
  s->m_pPrev = context->m_pSourceTail;
  if (context->m_pSourceTail)
    context->m_pSourceTail->m_pNext = s;
  else
    context->m_pSourceHead = s;
  context->m_pSourceTail = s;
}

void Unlink(ALCcontext* context, ALsource* s) {
  if (s->m_pPrev)
    s->m_pPrev->m_pNext = s->m_pNext;
  else
    context->m_pSourceHead = s->m_pNext;
  if (s->m_pNext)
    s->m_pNext->m_pPrev = s->m_pPrev;
  else
    context->m_pSourceTail = s->m_pPrev;
  s->m_pNext = s->m_pPrev = nullptr;
}

// Float properties read as integers truncate; values beyond int32 saturate instead of
// being undefined (the default maximum distance is the largest float).
int32_t TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Frames for a time in seconds, truncated; a negative or unrepresentable count comes out
// as a huge unsigned value, which every caller limits to the buffer.
uint32_t SecondsToFrames(int32_t frequency, double seconds) {
  const double n = static_cast<double>(frequency) * seconds;
  if (n >= 0.0 && n < 4294967296.0) return static_cast<uint32_t>(n);
  if (n < 0.0 && n > -2147483649.0) return static_cast<uint32_t>(static_cast<int64_t>(n));
  return UINT32_MAX;
}

bool Playing(const ALsource* s) { return s->m_State == AL_PLAYING || s->m_State == AL_PAUSED; }

// The property's value for the getters, as a double; false for a parameter the getter lacks.
bool ReadFloatProperty(const ALsource* s, int32_t param, bool integer, double* out) {
  switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->m_ConeInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->m_ConeOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: *out = s->m_RefDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->m_RolloffFactor; return true;
    case AL_MAX_DISTANCE: *out = s->m_MaxDistance; return true;
    case AL_DOPPLER_FACTOR: *out = s->m_DopplerFactor; return true;
    case AL_BYTE_OFFSET: *out = 0.0; return true;
    case AL_SAMPLE_OFFSET: *out = Playing(s) ? static_cast<double>(s->m_Position_Samples) : 0.0; return true;
    case AL_SEC_OFFSET: {
      const ALbuffer* b = s->m_pCurrentBuffer;
      *out = 0.0;
      if (Playing(s) && b && b->m_Frequency > 0)  // an empty buffer has no rate to divide by
        *out = static_cast<float>(s->m_Position_Samples) / static_cast<float>(b->m_Frequency);
      return true;
    }
    default: break;
  }
  if (integer) return false;
  switch (param) {
    case AL_PITCH: *out = s->m_Pitch; return true;
    case AL_GAIN: *out = s->m_Gain; return true;
    case AL_MIN_GAIN: *out = s->m_MinGain; return true;
    case AL_MAX_GAIN: *out = s->m_MaxGain; return true;
    case AL_CONE_OUTER_GAIN: *out = s->m_ConeOuterGain; return true;
    default: return false;
  }
}

}  // namespace

void AL_ReleaseQueue(ALsource* source) {
  for (ALbuffer* b = source->m_pQueueHead; b;) {
    ALbuffer* next = b->m_pQueueNext;
    b->m_pQueueNext = b->m_pQueuePrev = nullptr;
    b->m_pQueuedOn = nullptr;
    b = next;
  }
  source->m_pQueueHead = source->m_pQueueTail = nullptr;
  source->m_BuffersQueued = source->m_BuffersProcessed = 0;
}

void alGenSources(int32_t count, uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (count > 0 && !ids) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    ALsource* s = context->m_pFreeSources;
    uint32_t id;
    if (s) {
      context->m_pFreeSources = s->m_pNext;
      id = s->m_Id;
      *s = ALsource{};
    } else {
      s = new ALsource;
      id = context->m_NextSourceId++;
    }
    s->m_Id = id;
    Append(context, s);
    ids[i] = id;
  }
}

void alDeleteSources(int32_t count, const uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context || !ids) return;
  ContextLock lock(context);
  for (int32_t i = 0; i < count; ++i) {
    ALsource* s = AL_FindSource(context, ids[i]);
    if (!s) continue;
    Unlink(context, s);
    // Its buffers must be free to be queued elsewhere or deleted; the record is reset anyway
    // when it is handed out again.
    AL_ReleaseQueue(s);
    s->m_pCurrentBuffer = nullptr;
    s->m_pNext = context->m_pFreeSources;
    context->m_pFreeSources = s;
  }
}

void alSourcePlay(uint32_t id) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  s->m_State = AL_PLAYING;
  s->m_ListenerMask = context->m_ListenerMask;
  s->m_PlayTime = Audio_GetTickTime();
  s->m_bJustStarted = true;
  s->m_FramesMixed = 0;
}

void alSourcePause(uint32_t id) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (ALsource* s = AL_FindSource(context, id)) s->m_State = AL_PAUSED;
}

void alSourceStop(uint32_t id) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (ALsource* s = AL_FindSource(context, id)) {
    s->m_BuffersProcessed = s->m_BuffersQueued;
    s->m_State = AL_STOPPED;
  }
}

void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  if (count > 0 && !ids) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    ALbuffer* b = AL_FindBuffer(context, ids[i]);
    if (!b || b->m_pQueuedOn) continue;  // its links would join two queues
    b->m_pQueueNext = nullptr;
    b->m_pQueuePrev = s->m_pQueueTail;
    if (s->m_pQueueTail)
      s->m_pQueueTail->m_pQueueNext = b;
    else
      s->m_pQueueHead = b;
    s->m_pQueueTail = b;
    b->m_pQueuedOn = s;
    ++s->m_BuffersQueued;
  }
  if (!s->m_pCurrentBuffer) s->m_pCurrentBuffer = s->m_pQueueHead;
}

void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  if (s->m_BuffersProcessed < count || (count > 0 && !ids)) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count && s->m_pQueueHead; ++i) {
    ALbuffer* b = s->m_pQueueHead;
    s->m_pQueueHead = b->m_pQueueNext;
    if (s->m_pQueueHead)
      s->m_pQueueHead->m_pQueuePrev = nullptr;
    else
      s->m_pQueueTail = nullptr;
    b->m_pQueueNext = b->m_pQueuePrev = nullptr;
    b->m_pQueuedOn = nullptr;
    if (s->m_pCurrentBuffer == b) s->m_pCurrentBuffer = nullptr;
    ids[i] = b->m_Id;
    --s->m_BuffersQueued;
    --s->m_BuffersProcessed;
  }
}

void alSourceListenerMask(uint32_t id, uint32_t mask) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (ALsource* s = AL_FindSource(context, id)) s->m_ListenerMask = mask;
}

void alSourceBus(uint32_t id, AudioBus* bus) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (ALsource* s = AL_FindSource(context, id)) s->m_pBus = bus;
}

void alSourcef(uint32_t id, int32_t param, float value) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  float low = 0.0f, high = INFINITY;
  switch (param) {
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE: high = 360.0f; break;
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_CONE_OUTER_GAIN:
    case AL_DOPPLER_FACTOR: high = 1.0f; break;
    case AL_PITCH:
    case AL_GAIN:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: break;
    default:
      AL_SetError(context, AL_INVALID_ENUM);
      return;
  }
  if (!(value >= low && value <= high)) {  // NaN fails both
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  const ALbuffer* b = s->m_pCurrentBuffer;
  switch (param) {
    case AL_CONE_INNER_ANGLE: s->m_ConeInnerAngle = value; break;
    case AL_CONE_OUTER_ANGLE: s->m_ConeOuterAngle = value; break;
    case AL_PITCH: s->m_Pitch = value < 0.001f ? 0.001f : value; break;
    case AL_GAIN: s->m_TargetGain = value; break;
    case AL_MIN_GAIN: s->m_MinGain = value; break;
    case AL_MAX_GAIN: s->m_MaxGain = value; break;
    case AL_REFERENCE_DISTANCE: s->m_RefDistance = value; break;
    case AL_ROLLOFF_FACTOR: s->m_RolloffFactor = value; break;
    case AL_CONE_OUTER_GAIN: s->m_ConeOuterGain = value; break;
    case AL_MAX_DISTANCE: s->m_MaxDistance = value; break;
    case AL_DOPPLER_FACTOR: s->m_DopplerFactor = value; break;
    case AL_SEC_OFFSET:
      if (b) {
        const double frames = static_cast<double>(value * static_cast<float>(b->m_Frequency));
        s->m_Position_Samples = frames < b->m_Length ? static_cast<uint32_t>(frames) : b->m_Length;
      }
      break;
    case AL_SAMPLE_OFFSET:
      if (b) s->m_Position_Samples = value < static_cast<double>(b->m_Length) ? static_cast<uint32_t>(value) : b->m_Length;
      break;
    default: break;  // AL_BYTE_OFFSET is accepted and ignored
  }
}

void alSourcei(uint32_t id, int32_t param, int32_t value) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      if (value != 0 && value != 1) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
      }
      (param == AL_LOOPING ? s->m_bLooping : s->m_bRelative) = value == 1;
      break;
    case AL_BUFFER:
      if (s->m_State != AL_STOPPED && s->m_State != AL_INITIAL) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
      }
      s->m_pCurrentBuffer = AL_FindBuffer(context, static_cast<uint32_t>(value));
      s->m_Position_Samples = 0;
      if (!s->m_pCurrentBuffer) s->m_BuffersProcessed = 0;
      break;
    case AL_DISTANCE_MODEL: s->m_DistanceModel = value; break;
    case AL_SOURCE_2D: s->m_b2D = value != 0; break;
    default: AL_SetError(context, AL_INVALID_ENUM); break;
  }
}

void alSource3f(uint32_t id, int32_t param, float x, float y, float z) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  float* target = param == AL_POSITION    ? s->m_Position
                  : param == AL_DIRECTION ? s->m_Direction
                  : param == AL_VELOCITY  ? s->m_Velocity
                                          : nullptr;
  if (!target) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alSourced(uint32_t id, int32_t param, double seconds) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALsource* s = AL_FindSource(context, id);
  if (!s) return;
  if (param != AL_LOOP_START && param != AL_LOOP_END) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  ALbuffer* b = s->m_pCurrentBuffer;
  if (!b) return;
  uint32_t n = SecondsToFrames(b->m_Frequency, seconds);
  if (param == AL_LOOP_END) {
    if (n == 0) n = b->m_Length;
    const uint32_t low = b->m_LoopStart + 1 < b->m_Length ? b->m_LoopStart + 1 : b->m_Length;
    b->m_LoopEnd = n < low ? low : n > b->m_Length ? b->m_Length : n;
  } else {
    const uint32_t e = b->m_LoopEnd == 0 ? b->m_Length : b->m_LoopEnd;
    const uint32_t last = e < 2 ? 0 : e - 1;
    b->m_LoopStart = n < last ? n : last;
  }
}

void alGetSourcef(uint32_t id, int32_t param, float* out) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (!out) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  const ALsource* s = AL_FindSource(context, id);
  if (!s) {
    AL_SetError(context, AL_INVALID_NAME);
    return;
  }
  double v;
  if (!ReadFloatProperty(s, param, false, &v)) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  *out = static_cast<float>(v);
}

void alGetSourcei(uint32_t id, int32_t param, int32_t* out) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (!out) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  const ALsource* s = AL_FindSource(context, id);
  if (!s) {
    AL_SetError(context, AL_INVALID_NAME);
    return;
  }
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->m_bRelative; return;
    case AL_LOOPING: *out = s->m_bLooping; return;
    case AL_BUFFER: *out = s->m_pCurrentBuffer ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = s->m_State; return;
    case AL_BUFFERS_QUEUED: *out = s->m_BuffersQueued; return;
    case AL_BUFFERS_PROCESSED: *out = s->m_BuffersProcessed; return;
    case AL_SOURCE_TYPE: *out = s->m_SourceType; return;
    case AL_DISTANCE_MODEL: *out = s->m_DistanceModel; return;
    case AL_SAMPLE_OFFSET: *out = Playing(s) ? static_cast<int32_t>(s->m_Position_Samples) : 0; return;
    default: break;
  }
  double v;
  if (!ReadFloatProperty(s, param, true, &v)) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  *out = TruncateToInt(v);
}

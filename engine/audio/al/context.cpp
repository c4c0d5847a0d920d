// Audio context: the current context, the last error, the listener and the context-wide settings.
#include <atomic>
#include <cmath>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"

namespace {

std::atomic<ALCcontext*> g_CurrentContext{nullptr};
// Set by the game, streaming, loader and mixing threads alike, none of which need hold "ALC".
std::atomic<int32_t> g_LastError{AL_NO_ERROR};
std::atomic<int64_t> g_AudioTickTime{0};

bool ValidModel(int32_t model) {
  return model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_FADED);
}

}  // namespace

ALCcontext* AL_CurrentContext() { return g_CurrentContext.load(std::memory_order_acquire); }

void AL_SetError(ALCcontext* context, int32_t error) {
  if (context != nullptr) context->m_LastError = error;  // devices report before a context exists
  g_LastError.store(error, std::memory_order_relaxed);
}

ALsource* AL_FindSource(ALCcontext* context, uint32_t id) {
  for (ALsource* s = context->m_pSourceHead; s; s = s->m_pNext)
    if (s->m_Id == id) return s;
  return nullptr;
}

ALbuffer* AL_FindBuffer(ALCcontext* context, uint32_t id) {
  if (id == 0) return nullptr;
  for (ALbuffer* b = context->m_pBufferHead; b; b = b->m_pNext)
    if (b->m_Id == id) return b;
  return nullptr;
}

void Audio_SetTickTime(int64_t us) { g_AudioTickTime.store(us, std::memory_order_relaxed); }
int64_t Audio_GetTickTime() { return g_AudioTickTime.load(std::memory_order_relaxed); }

bool alcMakeContextCurrent(ALCcontext* context) {
  g_CurrentContext.store(context, std::memory_order_release);
  return true;
}

ALCcontext* alcGetCurrentContext() { return AL_CurrentContext(); }

ALCcontext* CreateAudioContext(ALCdevice_struct* device) {
  auto* context = new ALCcontext;
  Mutex_Init(&context->m_Lock, "ALC");
  context->m_pDevice = device;
  return context;
}

void DestroyAudioContext(ALCcontext* context) {
  if (!context) return;
  ALCcontext* expected = context;
  g_CurrentContext.compare_exchange_strong(expected, nullptr);  // never leave a dangling current context
  for (ALsource* s = context->m_pSourceHead; s;) {
    ALsource* next = s->m_pNext;
    delete s;
    s = next;
  }
  for (ALsource* s = context->m_pFreeSources; s;) {
    ALsource* next = s->m_pNext;
    delete s;
    s = next;
  }
  for (ALbuffer* b = context->m_pBufferHead; b;) {
    ALbuffer* next = b->m_pNext;
    AL_FreeBuffer(b);
    b = next;
  }
  Mutex_Destroy(&context->m_Lock);
  delete context;
}

int32_t alGetError() { return g_LastError.exchange(AL_NO_ERROR, std::memory_order_relaxed); }

void alDistanceModel(int32_t model) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (ValidModel(model))
    context->m_DistanceModel = model;
  else
    AL_SetError(context, AL_INVALID_VALUE);
}

void alSetPlayListenerMask(uint32_t mask) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  context->m_ListenerMask = mask;
}

void alListener3f(int32_t param, float x, float y, float z) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  float* target = nullptr;
  if (param == AL_POSITION)
    target = context->m_ListenerPosition;
  else if (param == AL_VELOCITY)
    target = context->m_ListenerVelocity;
  if (!target) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerf(int32_t param, float value) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (param != AL_GAIN) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  if (!(value >= 0.0f)) {  // NaN too
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  context->m_ListenerGain = value;
}

void alListenerfv(int32_t param, const float* values) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (param != AL_POSITION && param != AL_VELOCITY && param != AL_GAIN && param != AL_ORIENTATION) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  if (!values) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  switch (param) {
    case AL_POSITION:
    case AL_VELOCITY:
      alListener3f(param, values[0], values[1], values[2]);  // takes "ALC" a second time
      break;
    case AL_GAIN:
      alListenerf(param, values[0]);
      break;
    default:
      for (int i = 0; i < 3; ++i) {
        context->m_ListenerAt[i] = values[i];
        context->m_ListenerUp[i] = values[3 + i];
      }
      break;
  }
}

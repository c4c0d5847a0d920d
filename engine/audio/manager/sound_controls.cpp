// Sound and voice controls.
#include "engine/audio/manager/sound_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/al/al.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/platform/console.h"

namespace {

const char* const kUndefined = "<undefined>";

bool IsQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }
bool IsVoiceId(int32_t id) { return id >= kVoiceIdBase; }

int32_t SourceState(const CNoise* v) {
  int32_t state = 0;
  if (v->Source() != 0) alGetSourcei(v->Source(), AL_SOURCE_STATE, &state);
  return state;
}

bool Playing(const CNoise* v) {
  const cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (!v->active || !sound) return false;
  if (sound->OggHandled()) return true;
  const int32_t state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Controllable(const CNoise* v) { return v && v->active && v->stopping == 0 && v->sourceSlot >= 0; }

template <typename F>
void ForVoicesOf(int32_t id, F f) {
  for (auto& v : Audio_Voices())
    if (v->sound == id) f(v.get());
}

const OggManagerOps* Ogg() { return Audio_GetOggManager(); }

void PauseVoice(CNoise* v) {
  cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (!v->active || !sound) return;
  if (sound->OggHandled()) {
    if (Ogg() && Ogg()->pauseSound) Ogg()->pauseSound(v->sourceSlot);
    return;
  }
  if (SourceState(v) != AL_PLAYING) return;
  alSourcePause(v->Source());
  if (const int32_t error = alGetError())
    g_DebugConsole->Output("Error pausing sound %d error code %d\n", v->sound, error);
}

void ResumeVoice(CNoise* v) {
  cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (!v->active || !sound) return;
  if (sound->OggHandled()) {
    if (Ogg() && Ogg()->resumeSound) Ogg()->resumeSound(v->sourceSlot, v);
    return;
  }
  if (SourceState(v) != AL_PAUSED) return;
  alSetPlayListenerMask(v->listenerMask);
  alSourcePlay(v->Source());
  if (const int32_t error = alGetError())
    g_DebugConsole->Output("Error resuming sound %d error code %d\n", v->sound, error);
}

void VoiceLoopEnd(CNoise* v, double value) {
  if (!Controllable(v)) return;
  const double lower = value <= 0.0 ? 0.0 : v->loopStart;
  double e = std::max(value, lower);
  const float length = Audio_GetSoundLength(v->sound);
  if (length > 0.0f) e = std::min(static_cast<double>(length), e);
  v->loopEnd = e;
  const cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (sound && sound->OggHandled()) {
    if (Ogg() && Ogg()->setLoopEnd) Ogg()->setLoopEnd(v->sourceSlot, e);
  } else {
    alSourced(v->Source(), AL_LOOP_END, e);
  }
}

void VoiceLoopStart(CNoise* v, double value) {
  if (!Controllable(v)) return;
  const float length = Audio_GetSoundLength(v->sound);
  const double e = v->loopEnd > 0.0 ? v->loopEnd : static_cast<double>(length);
  double start = std::max(value, 0.0);
  if (e > 0.0) start = std::min(start, e);
  v->loopStart = start;
  const cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (sound && sound->OggHandled()) {
    if (Ogg() && Ogg()->setLoopStart) Ogg()->setLoopStart(v->sourceSlot, start);
  } else {
    alSourced(v->Source(), AL_LOOP_START, start);
  }
}

// A voice id's voice whose sound exists and is no play queue.
CNoise* LoopVoice(int32_t id) {
  CNoise* v = Audio_FindVoice(id);
  if (!v) return nullptr;
  if (!Audio_GetSound(v->sound) || IsQueueId(v->sound)) return nullptr;
  return v;
}

}  // namespace

void Audio_PauseSound(int32_t id) {
  if (!Audio_Enabled()) return;
  if (IsVoiceId(id)) {
    if (CNoise* v = Audio_FindVoice(id)) PauseVoice(v);
    return;
  }
  ForVoicesOf(id, PauseVoice);
}

void Audio_PauseAll() {
  if (!Audio_Enabled()) return;
  for (auto& v : Audio_Voices())
    if (v->active) PauseVoice(v.get());
}

void Audio_ResumeSound(int32_t id) {
  if (!Audio_Enabled()) return;
  if (IsVoiceId(id)) {
    if (CNoise* v = Audio_FindVoice(id)) ResumeVoice(v);
    return;
  }
  ForVoicesOf(id, ResumeVoice);
}

void Audio_ResumeAll() {
  if (!Audio_Enabled()) return;
  for (auto& v : Audio_Voices())
    if (v->active) ResumeVoice(v.get());
}

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_Enabled()) return false;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return v && Playing(v);
  }
  for (auto& v : Audio_Voices())
    if (v->sound == id && v->stopping == 0 && Playing(v.get())) return true;
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_Enabled()) return false;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return v && SourceState(v) == AL_PAUSED;
  }
  for (auto& v : Audio_Voices())
    if (v->sound == id && v->active && SourceState(v.get()) == AL_PAUSED) return true;
  return false;
}

float Audio_SoundGetGain(int32_t id) {
  if (!Audio_Enabled()) return 0.0f;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return v ? v->gain.Get() : 0.0f;
  }
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? sound->gain.Get() : 0.0f;
}

float Audio_SoundGetPitch(int32_t id) {
  if (!Audio_Enabled()) return 1.0f;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return v ? v->pitch : 1.0f;
  }
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? sound->pitch : 1.0f;
}

bool Audio_SoundGetLoop(int32_t id) {
  if (!Audio_Enabled() || !IsVoiceId(id)) return false;
  const CNoise* v = Audio_FindVoice(id);
  return Controllable(v) && v->loop;
}

double Audio_SoundGetLoopStart(int32_t id) {
  if (!Audio_Enabled()) return 0.0;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return Controllable(v) ? v->loopStart : 0.0;
  }
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? sound->loopStart : 0.0;
}

double Audio_SoundGetLoopEnd(int32_t id) {
  if (!Audio_Enabled()) return 0.0;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return Controllable(v) ? v->loopEnd : 0.0;
  }
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? sound->loopEnd : 0.0;
}

uint32_t Audio_SoundGetListenerMask(int32_t id) {
  if (!Audio_Enabled() || !IsVoiceId(id)) return 1;
  const CNoise* v = Audio_FindVoice(id);
  return v ? v->listenerMask : 1;
}

int32_t Audio_SoundGetAudioGroup(int32_t id) {
  if (!Audio_Enabled()) return -1;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    if (!v) return -1;
    id = v->sound;
  }
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? sound->audioGroup : -1;
}

const char* Audio_SoundGetName(int32_t id) {
  if (!Audio_Enabled()) return kUndefined;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    if (!v) return kUndefined;
    id = v->sound;
  }
  if (id < 0 || id >= Audio_AssetCount()) return kUndefined;
  const char* name = Audio_GetSoundName(id);
  return name ? name : kUndefined;
}

int32_t Audio_SoundGetType(int32_t id) {
  if (!Audio_Enabled() || IsVoiceId(id)) return -1;
  const cAudio_Sound* sound = Audio_GetSound(id);
  return sound ? (sound->streamed ? 1 : 0) : -1;
}

bool Audio_Exists(int32_t id) {
  if (!Audio_Enabled() || id < 0) return false;
  if (IsVoiceId(id)) {
    const CNoise* v = Audio_FindVoice(id);
    return v && Playing(v);
  }
  // A stream marked for deletion still exists until it is deleted.
  return id < Audio_AssetCount() || id >= kBufferSoundBase ? Audio_SlotHoldsSound(id) : false;
}

void Audio_SoundGain(int32_t id, float gain, int64_t ms) {
  if (!Audio_Enabled()) return;
  gain = gain > 0.0f ? gain : 0.0f;  // NaN too
  if (IsVoiceId(id)) {
    CNoise* v = Audio_FindVoice(id);
    if (!v) return;
    if (ms != 0) {
      v->gain.Set(gain, ms);
      return;
    }
    v->gain.Set(gain, 0);
    if (Controllable(v)) alSourcef(v->Source(), AL_GAIN, v->GetGain());
    return;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (!sound) return;
  if (ms != 0) {
    sound->gain.Set(gain, ms);  // the tick carries it to the voices
    return;
  }
  sound->gain.Set(gain, 0);
  ForVoicesOf(id, [](CNoise* v) {
    if (Controllable(v)) alSourcef(v->Source(), AL_GAIN, v->GetGain());
  });
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (!Audio_Enabled()) return;
  pitch = !(pitch >= 0.0039f) ? 0.0039f : pitch > 256.0f ? 256.0f : pitch;
  if (IsVoiceId(id)) {
    CNoise* v = Audio_FindVoice(id);
    if (!v) return;
    v->pitch = pitch;
    if (v->sourceSlot >= 0) alSourcef(v->Source(), AL_PITCH, v->GetPitch());
    return;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (!sound) return;
  sound->pitch = pitch;
  ForVoicesOf(id, [](CNoise* v) {
    if (Controllable(v)) alSourcef(v->Source(), AL_PITCH, v->GetPitch());
  });
}

void Audio_SoundLoop(int32_t id, bool loop) {
  if (!Audio_Enabled() || !IsVoiceId(id)) return;
  CNoise* v = LoopVoice(id);
  if (!Controllable(v)) return;
  v->loop = loop;
  const cAudio_Sound* sound = Audio_GetSound(v->sound);
  if (sound->OggHandled()) {
    if (Ogg() && Ogg()->setLooping) Ogg()->setLooping(v->sourceSlot, loop);
  } else {
    alSourcei(v->Source(), AL_LOOPING, loop ? 1 : 0);
  }
}

void Audio_SoundLoopEnd(int32_t id, double seconds) {
  if (!Audio_Enabled()) return;
  if (IsVoiceId(id)) {
    if (CNoise* v = LoopVoice(id)) VoiceLoopEnd(v, seconds);
    return;
  }
  if (IsQueueId(id)) return;
  cAudio_Sound* sound = Audio_GetSound(id);
  if (!sound) return;
  const float length = Audio_GetSoundLength(id);
  const double lower = seconds <= 0.0 ? 0.0 : sound->loopStart;
  double e = std::max(seconds, lower);
  if (length > 0.0f) e = std::min(e, static_cast<double>(length));
  sound->loopEnd = e;
  ForVoicesOf(id, [e](CNoise* v) { VoiceLoopEnd(v, e); });
}

void Audio_SoundLoopStart(int32_t id, double seconds) {
  if (!Audio_Enabled()) return;
  if (IsVoiceId(id)) {
    if (CNoise* v = LoopVoice(id)) VoiceLoopStart(v, seconds);
    return;
  }
  if (IsQueueId(id)) return;
  cAudio_Sound* sound = Audio_GetSound(id);
  if (!sound) return;
  const float length = Audio_GetSoundLength(id);
  const double limit = sound->loopEnd > 0.0 ? sound->loopEnd : static_cast<double>(length);
  double start = std::max(seconds, 0.0);
  if (limit > 0.0) start = std::min(start, limit);
  sound->loopStart = start;
  ForVoicesOf(id, [start](CNoise* v) { VoiceLoopStart(v, start); });
}

void Audio_SoundSetTrackPosition(int32_t id, double seconds) {
  if (!Audio_Enabled()) return;
  if (!(seconds >= 0.0)) seconds = 0.0;
  if (IsVoiceId(id)) {
    CNoise* v = Audio_FindVoice(id);
    const cAudio_Sound* sound = v ? Audio_GetSound(v->sound) : nullptr;
    if (!sound) return;
    if (sound->OggHandled()) {
      if (Ogg() && Ogg()->setPosition) Ogg()->setPosition(v->sourceSlot, seconds);
      return;
    }
    if (!Playing(v)) return;
    alSourcef(v->Source(), AL_SEC_OFFSET, static_cast<float>(seconds));
    Audio_CheckALError("Set track position failed");
    return;
  }
  if (IsQueueId(id)) {
    g_DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id < 0) return;
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound && seconds < Audio_GetSoundLength(id)) sound->startPosition = static_cast<float>(seconds);
}

double Audio_SoundGetTrackPosition(int32_t id) {
  if (!Audio_Enabled() || id < 0) return 0.0;
  CNoise* v = nullptr;
  if (IsVoiceId(id)) {
    v = Audio_FindVoice(id);
  } else if (IsQueueId(id)) {
    v = Audio_FindVoiceOfSound(id);
  } else {
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->startPosition : 0.0;
  }
  cAudio_Sound* sound = v ? Audio_GetSound(v->sound) : nullptr;
  if (!sound) return 0.0;
  if (!sound->OggHandled()) {
    float seconds = 0.0f;
    alGetSourcef(v->Source(), AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  if (v->stopRequested) return 0.0;
  if (sound->sampleRate <= 0 && Ogg() && Ogg()->prepareSound) Ogg()->prepareSound(sound);
  if (sound->sampleRate <= 0 || !Ogg() || !Ogg()->trackPosition) return 0.0;
  return Ogg()->trackPosition(v, sound);
}

void Audio_SoundSetListenerMask(int32_t id, uint32_t mask) {
  if (!Audio_Enabled() || !IsVoiceId(id)) return;
  CNoise* v = Audio_FindVoice(id);
  if (!v) return;
  v->listenerMask = mask;
  alSourceListenerMask(v->Source(), mask);
}

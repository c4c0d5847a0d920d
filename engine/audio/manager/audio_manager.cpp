// The audio manager: the sound tables, the voice pool over the AL sources, the play path, the
// stops, the per-frame tick, start-up and shutdown.
#include "engine/audio/manager/audio_manager.h"

#include <cstdio>

#include "engine/audio/al/al.h"
#include "engine/audio/al/wave.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/manager/runtime_sounds.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/io/async_requests.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

namespace {

constexpr int32_t kAudioPlaybackSubtype = 74;
constexpr float kStolenFirst = -1e9f;  // the priority of a voice fading out

struct ManagerState {
  bool enabled = false;
  bool noAudio = false;
  bool layerOpened = false;  // this manager brought the device layer up
  bool busesMade = false;    // and made the bus manager
  std::vector<std::unique_ptr<cAudio_Sound>> assets, bufferSounds, queues, streams;
  std::vector<std::optional<std::string>> names;
  std::vector<std::unique_ptr<CNoise>> voices;
  std::vector<uint32_t> sources;
  int32_t voiceLimit = 0;
  uint32_t nextVoiceId = kVoiceIdBase + 1;
};

ManagerState s;
const OggManagerOps* g_Ogg = nullptr;

bool Off() { return s.noAudio || !s.enabled; }
bool IsQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }

int32_t SourceInt(uint32_t source, int32_t param) {
  int32_t v = 0;
  if (source != 0) alGetSourcei(source, param, &v);
  return v;
}

bool PlayingOrPaused(const CNoise* v) {
  const int32_t state = SourceInt(v->Source(), AL_SOURCE_STATE);
  return state == AL_PLAYING || state == AL_PAUSED;
}

void GenerateSources(int32_t n) {
  s.sources.assign(static_cast<size_t>(n), 0);
  alGenSources(n, s.sources.data());
  Audio_CheckALError("Generating AL sources");
  if (g_Ogg && g_Ogg->init) g_Ogg->init(4, n);
  s.voiceLimit = n;
}

void DeleteSources() {
  for (uint32_t id : s.sources)
    if (id != 0) alSourcei(id, AL_BUFFER, 0);
  if (!s.sources.empty()) alDeleteSources(static_cast<int32_t>(s.sources.size()), s.sources.data());
  s.sources.clear();
}

void DeleteVoices() {
  for (auto& v : s.voices)
    if (v->emitter) v->emitter->RemoveVoice(v.get());  // emitters must not keep pointers to them
  s.voices.clear();
}

int32_t AddTo(std::vector<std::unique_ptr<cAudio_Sound>>* table, std::unique_ptr<cAudio_Sound> sound, int32_t base,
              size_t growth) {
  if (!sound) return -1;
  for (size_t i = 0; i < table->size(); ++i)
    if (!(*table)[i]) {
      (*table)[i] = std::move(sound);
      return base + static_cast<int32_t>(i);
    }
  const size_t at = table->size();
  constexpr size_t kRange = kBufferSoundBase;  // each table's id range is this wide
  if (at >= kRange) return -1;
  table->resize(at + growth < kRange ? at + growth : kRange);
  (*table)[at] = std::move(sound);
  return base + static_cast<int32_t>(at);
}

std::unique_ptr<cAudio_Sound>* Slot(int32_t id) {
  if (id < 0 || id >= kVoiceIdBase) return nullptr;
  std::vector<std::unique_ptr<cAudio_Sound>>* table;
  int32_t index;
  if (id < kBufferSoundBase) {
    table = &s.assets;
    index = id;
  } else if (id < kPlayQueueBase) {
    table = &s.bufferSounds;
    index = id - kBufferSoundBase;
  } else if (id < kStreamBase) {
    table = &s.queues;
    index = id - kPlayQueueBase;
  } else {
    table = &s.streams;
    index = id - kStreamBase;
  }
  return static_cast<size_t>(index) < table->size() ? &(*table)[static_cast<size_t>(index)] : nullptr;
}

void UpdateFaders(std::vector<std::unique_ptr<cAudio_Sound>>& table) {
  for (auto& sound : table)
    if (sound) sound->gain.Update();
}

}  // namespace

// Settings.

void Audio_SetOggManager(const OggManagerOps* ops) { g_Ogg = ops; }
const OggManagerOps* Audio_GetOggManager() { return g_Ogg; }
void Audio_SetEnabled(bool enabled) { s.enabled = enabled; }
bool Audio_Enabled() { return s.enabled && !s.noAudio; }
void Audio_SetNoAudio(bool noAudio) { s.noAudio = noAudio; }
bool Audio_NoAudio() { return s.noAudio; }

int32_t Audio_CheckALError(const char* label) {
  const int32_t error = alGetError();
  if (error != AL_NO_ERROR) {
    if (label)
      g_DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    else
      g_DebugConsole->Output("OpenAL error: %d\n", error);
  }
  return error;
}

// Tables.

cAudio_Sound* Audio_GetSound(int32_t id) {
  std::unique_ptr<cAudio_Sound>* slot = Slot(id);
  if (!slot || !*slot) return nullptr;
  if (id >= kStreamBase && (*slot)->destroyed) return nullptr;
  return slot->get();
}

bool Audio_SlotHoldsSound(int32_t id) {
  std::unique_ptr<cAudio_Sound>* slot = Slot(id);
  return slot && *slot;
}

int32_t Audio_AssetCount() { return static_cast<int32_t>(s.assets.size()); }

int32_t Audio_AddBufferSound(std::unique_ptr<cAudio_Sound> sound) {
  return Off() ? -1 : AddTo(&s.bufferSounds, std::move(sound), kBufferSoundBase, 16);
}
int32_t Audio_AddPlayQueue(std::unique_ptr<cAudio_Sound> sound) {
  if (Off() || !sound) return -1;
  sound->isPlayQueue = true;
  return AddTo(&s.queues, std::move(sound), kPlayQueueBase, 1);
}
int32_t Audio_AddStream(std::unique_ptr<cAudio_Sound> sound) {
  return Off() ? -1 : AddTo(&s.streams, std::move(sound), kStreamBase, 1);
}

int32_t Audio_StreamSlotCount() { return static_cast<int32_t>(s.streams.size()); }
cAudio_Sound* Audio_StreamSlot(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s.streams.size() ? s.streams[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

bool Audio_FreeRuntimeSound(int32_t id) {
  if (id < kBufferSoundBase) return false;
  std::unique_ptr<cAudio_Sound>* slot = Slot(id);
  if (!slot || !*slot) return false;
  (*slot)->FreeData();
  slot->reset();
  return true;
}

void Audio_ResizeAssets(int32_t n) {
  s.assets.clear();
  s.names.clear();
  s.assets.resize(static_cast<size_t>(n > 0 ? n : 0));
  s.names.resize(s.assets.size());
}

void Audio_SetAsset(int32_t index, std::unique_ptr<cAudio_Sound> sound, const char* name) {
  if (index < 0 || static_cast<size_t>(index) >= s.assets.size()) return;
  s.assets[static_cast<size_t>(index)] = std::move(sound);
  if (name)
    s.names[static_cast<size_t>(index)] = std::string(name);
  else
    s.names[static_cast<size_t>(index)].reset();
}

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  for (size_t i = s.names.size(); i-- > 0;)
    if (s.names[i] && *s.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

const char* Audio_GetSoundName(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s.names.size() || !s.names[static_cast<size_t>(index)]) return nullptr;
  return s.names[static_cast<size_t>(index)]->c_str();
}

// Voices.

CNoise::CNoise() { gain.Init(1.0f); listenerMask = Audio_GetDefaultListenerMask(); }

uint32_t CNoise::Source() const {
  return sourceSlot >= 0 && static_cast<size_t>(sourceSlot) < s.sources.size() ? s.sources[static_cast<size_t>(sourceSlot)]
                                                                              : 0;
}

float CNoise::GetGain() const {
  float g = gain.Get();
  if (const cAudio_Sound* snd = Audio_GetSound(sound)) {
    g *= snd->gain.Get();
    if (const AudioGroupRecord* group = AudioGroups_Get(snd->audioGroup)) g *= group->gain.Get();
  }
  if (emitter) g *= emitter->gain;
  return g;
}

float CNoise::GetPitch() const {
  const cAudio_Sound* snd = Audio_GetSound(sound);
  float p = (snd ? snd->pitch : 1.0f) * pitch;
  if (emitter) p *= emitter->pitch;
  return p;
}

const std::vector<std::unique_ptr<CNoise>>& Audio_Voices() { return s.voices; }
int32_t Audio_SourceCount() { return static_cast<int32_t>(s.sources.size()); }
uint32_t Audio_SourceOfSlot(int32_t slot) {
  return slot >= 0 && static_cast<size_t>(slot) < s.sources.size() ? s.sources[static_cast<size_t>(slot)] : 0;
}

CNoise* Audio_FindVoice(int32_t id) {
  if (id < kVoiceIdBase) return nullptr;
  for (auto& v : s.voices)
    if (v->active && v->stopping == 0 && v->voiceId == static_cast<uint32_t>(id)) return v.get();
  return nullptr;
}

CNoise* Audio_FindVoiceOfSound(int32_t id) {
  for (auto& v : s.voices)
    if (v->stopping == 0 && v->sound == id) return v.get();
  return nullptr;
}

CNoise* Audio_AllocVoice(int32_t soundId, float priority) {
  if (Off()) return nullptr;
  if (IsQueueId(soundId)) {
    CNoise* v = Audio_FindVoiceOfSound(soundId);
    if (v && (!v->active || !Audio_GetSound(v->sound) || !PlayingOrPaused(v))) return v;
  }
  for (auto& owned : s.voices) {
    CNoise* v = owned.get();
    if (IsQueueId(v->sound) && SourceInt(v->Source(), AL_BUFFERS_QUEUED) > 0) continue;
    if (!v->active) return v;
    if (!v->ogg) {
      const int32_t state = SourceInt(v->Source(), AL_SOURCE_STATE);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(v);
        return v;
      }
    }
  }
  if (static_cast<int32_t>(s.voices.size()) < s.voiceLimit) {
    auto v = std::make_unique<CNoise>();
    v->sourceSlot = static_cast<int32_t>(s.voices.size());
    s.voices.push_back(std::move(v));
    return s.voices.back().get();
  }
  const cAudio_Sound* wanted = Audio_GetSound(soundId);
  const bool wantsOgg = wanted && wanted->OggHandled();
  CNoise* victim = nullptr;
  for (auto& owned : s.voices) {
    CNoise* v = owned.get();
    if (v->ogg && !wantsOgg) continue;
    if (v->priority < priority && (!victim || v->priority < victim->priority)) victim = v;
  }
  if (victim) Audio_StopVoice(victim, true);
  return victim;
}

void CNoise::Start(const SoundPlayRequest& request) {
  stopping = 0;
  voiceId = s.nextVoiceId++;
  sound = request.soundId;
  priority = request.priority;
  loop = request.loop && !IsQueueId(request.soundId);
  gain.Set(request.gain, 0);
  startOffset = request.offset;
  pitch = request.pitch;
  listenerMask = request.listenerMask;
  emitter = request.kind == SoundPlayRequest::ON_EMITTER ? request.emitter : nullptr;
  loopStart = request.sound ? request.sound->loopStart : 0.0;
  loopEnd = request.sound ? request.sound->loopEnd : 0.0;
  if (emitter) emitter->AddVoice(this);
  ConfigureSource(request);
}

void CNoise::ConfigureSource(const SoundPlayRequest& request) {
  const uint32_t src = Source();
  const cAudio_Sound* snd = request.sound;
  if (snd && snd->OggHandled()) {
    alSourcei(src, AL_LOOPING, 0);  // the Ogg manager loops
  } else if (snd && !IsQueueId(request.soundId)) {
    alSourcei(src, AL_BUFFER, snd->alBuffer);
    alSourcef(src, AL_SEC_OFFSET, startOffset == -1.0f ? snd->startPosition : startOffset);
    alSourcei(src, AL_LOOPING, loop ? 1 : 0);
    alSourced(src, AL_LOOP_START, loopStart);
    alSourced(src, AL_LOOP_END, loopEnd);
  }
  alSourcef(src, AL_GAIN, GetGain());
  alSourcef(src, AL_PITCH, GetPitch());
  AudioBusManager* buses = AudioBusManager::Get();
  alSourceBus(src, emitter ? emitter->Bus() : buses ? buses->GetMainBus() : nullptr);
  alSetPlayListenerMask(listenerMask);
  switch (request.kind) {
    case SoundPlayRequest::PLAIN:
      alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
      alSourcei(src, AL_SOURCE_RELATIVE, 1);
      alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
      break;
    case SoundPlayRequest::AT_POSITION:
      alSourcef(src, AL_MAX_DISTANCE, request.falloffMaximum);
      alSourcei(src, AL_SOURCE_RELATIVE, 0);
      alSource3f(src, AL_POSITION, request.x, request.y, request.z);
      alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
      alSourcef(src, AL_REFERENCE_DISTANCE, request.falloffReference);
      alSourcef(src, AL_ROLLOFF_FACTOR, request.falloffFactor);
      alSourcei(src, AL_DISTANCE_MODEL, Audio_FalloffToAL());
      break;
    case SoundPlayRequest::ON_EMITTER:
      if (const CEmitter* e = request.emitter) {
        alSourcef(src, AL_MAX_DISTANCE, e->falloffMaximum);
        alSourcei(src, AL_SOURCE_RELATIVE, 0);
        alSource3f(src, AL_POSITION, e->x, e->y, e->z);
        alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
        alSourcef(src, AL_REFERENCE_DISTANCE, e->falloffReference);
        alSourcef(src, AL_ROLLOFF_FACTOR, e->falloffFactor);
        alSourcei(src, AL_DISTANCE_MODEL, Audio_FalloffToAL());
      }
      break;
    default: break;
  }
}

bool cAudio_Sound::Play(CNoise* voice) {
  const uint32_t src = voice->Source();
  bool ok = false;
  if (isPlayQueue) {
    alSetPlayListenerMask(voice->listenerMask);
    alSourcePlay(src);
    ok = true;
  } else if (OggHandled()) {
    if (streamed && !streamPath) {
      char path[4096];
      if (LoadSave_ResolveBundlePath(path, sizeof path, name.c_str()) == 0 && path[0] != '\0')
        if (std::FILE* f = std::fopen(path, "rb")) {
          std::fclose(f);
          streamPath = std::string(path);
        }
    }
    ok = g_Ogg && g_Ogg->playSound && g_Ogg->playSound(this, voice, -1.0f) != -1;
  } else if (alBuffer > 0) {
    alBufferName(static_cast<uint32_t>(alBuffer), name.c_str());
    alSetPlayListenerMask(voice->listenerMask);
    alSourcePlay(src);
    ok = true;
  }
  if (ok) {
    voice->stopRequested = false;
    voice->ogg = OggHandled();
    voice->active = true;
  } else if (voice->emitter) {
    voice->emitter->RemoveVoice(voice);
  }
  return ok;
}

int32_t SoundPlayRequest::Play() {
  if (Off()) return -1;
  if (!sound) sound = Audio_GetSound(soundId);
  if (!sound) {
    g_DebugConsole->Output("Error: No sound found for asset index %d\n", soundId);
    return -1;
  }
  if (!AudioGroups_IsLoaded(sound->audioGroup)) {
    g_DebugConsole->Output("Error: Audio group for %s (%d) is not loaded\n", sound->name.c_str(), sound->audioGroup);
    return -1;
  }
  if (kind == ON_EMITTER) {
    if (!emitter) emitter = Audio_EmitterSlot(emitterIndex);
    if (!emitter) {
      g_DebugConsole->Output("Error: No emitter found for index %d\n", emitterIndex);
      return -1;
    }
    if (!emitter->active) {
      g_DebugConsole->Output("Error: Emitter %d is inactive\n", emitterIndex);
      return -1;
    }
  }
  CNoise* voice = Audio_AllocVoice(soundId, priority);
  if (!voice) return -1;
  Audio_CheckALError("Before playing sound");
  voice->Start(*this);
  const bool started = sound->Play(voice);
  Audio_CheckALError("After playing sound");
  // A start that failed leaves no voice behind the id, so the caller is told so.
  return started ? static_cast<int32_t>(voice->voiceId) : -1;
}

// Stopping.

void Audio_StopVoice(CNoise* voice, bool immediate) {
  if (s.noAudio || !voice) return;
  if (!voice->active && !IsQueueId(voice->sound)) return;
  const uint32_t src = voice->Source();
  if (immediate) {
    voice->stopRequested = true;
    const cAudio_Sound* snd = Audio_GetSound(voice->sound);
    if (snd ? snd->OggHandled() : voice->ogg) {
      if (g_Ogg && g_Ogg->stopSound)
        g_Ogg->stopSound(voice->sourceSlot);  // the Ogg manager releases it when its channel ends
      else
        Audio_ReleaseVoice(voice);
      return;
    }
    alSourceStop(src);
    if (const int32_t error = alGetError())
      g_DebugConsole->Output("Error stopping sound %d error code %d\n", voice->sound, error);
    Audio_ReleaseVoice(voice);
    return;
  }
  if (voice->stopping != 0) return;
  voice->stopping = 1;
  voice->gain.Set(0.0f, 0);
  voice->priority = kStolenFirst;
  alSourcef(src, AL_GAIN, voice->GetGain());  // the mixer ramps it down
}

void Audio_ReleaseVoice(CNoise* voice) {
  if (!voice) return;
  voice->active = false;
  voice->stopping = 0;
  voice->stopRequested = false;
  if (voice->emitter) voice->emitter->RemoveVoice(voice);
  voice->emitter = nullptr;
  Audio_ProcessQueueBuffers(voice, voice->sound, true);
  if (const uint32_t src = voice->Source()) alSourcei(src, AL_BUFFER, 0);
}

void Audio_StopAll(bool immediate) {
  for (auto& v : s.voices) Audio_StopVoice(v.get(), immediate);
}

void Audio_StopSound(int32_t id) {
  if (Off()) return;
  if (id >= kVoiceIdBase) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (auto& v : s.voices)
    if (v->sound == id && !v->stopRequested) Audio_StopVoice(v.get(), false);
}

void Audio_ProcessQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown) {
  if (!voice) return;
  const uint32_t src = voice->Source();
  if (src == 0) return;
  const int32_t processed = SourceInt(src, AL_BUFFERS_PROCESSED);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t buffer = 0;
    alSourceUnqueueBuffers(src, 1, &buffer);
    int32_t bufferIndex = -1;
    for (size_t j = 0; j < s.bufferSounds.size(); ++j) {
      std::unique_ptr<cAudio_Sound>& b = s.bufferSounds[j];
      if (b && buffer != 0 && b->alBuffer == static_cast<int32_t>(buffer)) {
        bufferIndex = b->sourceBuffer;
        Audio_FreeBufferSound(kBufferSoundBase + static_cast<int32_t>(j));  // gives its script buffer back
        break;
      }
    }
    if (IsQueueId(voice->sound)) {
      const DsMapPair pairs[3] = {{"queue_id", static_cast<double>(queueId), nullptr},
                                  {"buffer_id", static_cast<double>(bufferIndex), nullptr},
                                  {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}};
      const int32_t map = DsMap_CreateFromPairList(pairs, 3);
      if (map >= 0) AsyncEvent_Create(map, kAudioPlaybackSubtype);
    }
  }
}

// Channels and lengths.

void Audio_SetChannelCount(int32_t n) {
  if (Off()) return;
  n = n < 2 ? 2 : n;
  n += n % 4;
  if (n == static_cast<int32_t>(s.sources.size())) return;
  g_DebugConsole->Output("Audio setting channel count to %d\n", n);
  Audio_StopAll(true);
  if (g_Ogg && g_Ogg->shutdown) g_Ogg->shutdown();
  DeleteSources();
  DeleteVoices();
  GenerateSources(n);
}

float Audio_GetSoundLength(int32_t id) {
  if (Off()) return -1.0f;
  cAudio_Sound* sound = nullptr;
  if (id >= kVoiceIdBase) {
    if (CNoise* v = Audio_FindVoice(id)) sound = Audio_GetSound(v->sound);
  } else {
    sound = Audio_GetSound(id);
  }
  if (!sound) return -1.0f;
  if (sound->length > 0.0f) return sound->length;
  if (sound->OggHandled()) {
    if (g_Ogg && g_Ogg->prepareSound) g_Ogg->prepareSound(sound);
  } else if (sound->alBuffer > 0) {
    const uint32_t b = static_cast<uint32_t>(sound->alBuffer);
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(b, AL_SIZE, &size);
    alGetBufferi(b, AL_BITS, &bits);
    alGetBufferi(b, AL_CHANNELS, &channels);
    alGetBufferi(b, AL_FREQUENCY, &frequency);
    if (alGetError() != AL_NO_ERROR) return -1.0f;
    if (channels > 0 && bits >= 8 && frequency > 0) {
      const int32_t frames = size / channels / (bits / 8);
      sound->length = static_cast<float>(frames) / static_cast<float>(frequency);
    }
  }
  return sound->length;
}

// Sound data.

void cAudio_Sound::LoadData(int32_t group) {
  if (s.noAudio || !dataBlock) return;
  if (AudioGroups_Count() == 0)
    audioGroup = 0;
  else if (audioGroup != group)
    return;
  if (streamed) {
    streamPath.reset();  // resolved at the first play
    return;
  }
  if (decompressOnLoad) {
    compressedData = dataBlock + 4;
    compressedSize = dataSize;
    const uint32_t b = g_Ogg && g_Ogg->decompress ? g_Ogg->decompress(this) : 0;
    alBuffer = static_cast<int32_t>(b);
    if (b != 0) alBufferOwnData(b);
    return;
  }
  if (compressed) {
    compressedData = dataBlock + 4;
    compressedSize = dataSize;
    return;
  }
  const uint32_t b = LoadWaveBuffer(dataBlock + 4, dataSize);
  if (alGetError() == AL_NO_ERROR && b != 0) alBuffer = static_cast<int32_t>(b);
}

void cAudio_Sound::FreeData() {
  if (alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(alBuffer))) {
    const uint32_t b = static_cast<uint32_t>(alBuffer);
    alDeleteBuffers(1, &b);
  }
  alBuffer = -1;
}

void Audio_LoadAllSoundData() {
  for (auto& sound : s.assets)
    if (sound) sound->LoadData(0);
}

void Audio_LoadGroupSoundData(int32_t group) {
  for (auto& sound : s.assets)
    if (sound && sound->audioGroup == group) {
      sound->LoadData(group);
      AudioGroups_Step(group);
    }
}

void Audio_StopGroup(int32_t group) {
  for (auto& v : s.voices) {
    const cAudio_Sound* sound = Audio_GetSound(v->sound);
    if (v->active && sound && sound->audioGroup == group) Audio_StopVoice(v.get(), false);
  }
}

bool Audio_IsGroupIdle(int32_t group) {
  for (auto& v : s.voices) {
    const cAudio_Sound* sound = Audio_GetSound(v->sound);
    if (v->active && sound && sound->audioGroup == group) return false;
  }
  return true;
}

// Life cycle.

void Audio_Init() {
  if (s.noAudio) {
    s.enabled = false;
    return;
  }
  // Without the audio option there is nothing to mix: no device, buses, listener or sources.
  if (!s.enabled) return;
  s.layerOpened = InitAudioLayer();
  Audio_CheckALError("Initialising AL");
  s.busesMade = AudioBusManager::Get() == nullptr;
  AudioBusManager::Create();
  Audio_CreateListener();
  GenerateSources(kDefaultSourceCount);
  alDistanceModel(AL_INVERSE_DISTANCE);
  Audio_ListenerPosition(0, 0.0f, 0.0f, 0.0f);
  Audio_ListenerOrientation(0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  Audio_CheckALError("Audio_Init");
}

void Audio_Tick() {
  if (Off()) return;
  const int64_t now = Timing_GetTimeUs();
  Audio_SetTickTime(now);
  if (Mixer_GetLastMixTime() == 0) Mixer_SetLastMixTime(now);
  AudioLayer_CheckOutput();
  AudioGroups_Update();
  Audio_ApplyListener();
  Audio_CheckALError("Audio_Tick Start");
  if (g_Ogg && g_Ogg->update) g_Ogg->update();
  UpdateFaders(s.assets);
  UpdateFaders(s.bufferSounds);
  UpdateFaders(s.queues);
  UpdateFaders(s.streams);  // else a timed gain on a stream would never move
  for (auto& owned : s.voices) {
    CNoise* v = owned.get();
    if (!v->active) continue;
    if (v->stopping != 0) {
      const int32_t old = v->stopping++;
      if (v->stopping > 3) v->stopping = 0;
      if (old == 2) Audio_StopVoice(v, true);
      continue;
    }
    v->gain.Update();
    if (v->active && v->stopping == 0 && v->sourceSlot >= 0) alSourcef(v->Source(), AL_GAIN, v->GetGain());
  }
  Audio_UpdateEmitters();
  Audio_RecorderPass();
  for (size_t i = 0; i < s.queues.size(); ++i) {
    if (!s.queues[i]) continue;
    const int32_t id = kPlayQueueBase + static_cast<int32_t>(i);
    if (CNoise* v = Audio_FindVoiceOfSound(id)) Audio_ProcessQueueBuffers(v, id, false);
  }
  Audio_CheckALError("Audio_Tick End");
}

void Audio_PollOgg() {
  if (!Off() && g_Ogg && g_Ogg->polling && g_Ogg->update) g_Ogg->update();
}

void Audio_Shutdown() {
  if (!Off()) {
    Audio_StopAll(true);
    if (g_Ogg && g_Ogg->shutdown) g_Ogg->shutdown();
    DeleteSources();
    Audio_CheckALError("Deleting AL sources");
  }
  Audio_FreeRecorders();
  Audio_DeleteListener();
  AudioGroups_Free();
  DeleteVoices();
  Audio_FreeEmitters();
  for (size_t j = 0; j < s.bufferSounds.size(); ++j)  // their script buffers are given back
    if (s.bufferSounds[j]) Audio_FreeBufferSound(kBufferSoundBase + static_cast<int32_t>(j));
  for (auto* table : {&s.assets, &s.bufferSounds, &s.queues, &s.streams}) {
    for (auto& sound : *table)
      if (sound) sound->FreeData();
    table->clear();
  }
  s.names.clear();
  s.sources.clear();
  s.voiceLimit = 0;
  s.nextVoiceId = kVoiceIdBase + 1;
  Audio_SetFalloffModel(0);
  Audio_SetDefaultListenerMask(1);
  if (s.layerOpened) ShutdownAudioLayer();
  s.layerOpened = false;
  if (s.busesMade) AudioBusManager::Destroy();  // a manager made by someone else stays theirs
  s.busesMade = false;
}

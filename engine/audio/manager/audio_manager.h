// The audio manager: sounds and their id ranges, voices over the AL sources, play requests,
// the per-frame tick, start-up and shutdown.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/manager/gain_fader.h"
#include "engine/platform/mutex.h"
#include "engine/platform/thread.h"

struct CEmitter;
struct CNoise;

// Sound ids: assets from 0, then one range per table; voices from kVoiceIdBase.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;
constexpr int32_t kDefaultSourceCount = 128;

struct cAudio_Sound {
  std::string name;  // SOND: the file name; streams: the resolved path
  GainFader gain;
  float pitch = 1.0f;
  double loopStart = 0.0;
  double loopEnd = 0.0;  // 0: the end
  const uint8_t* dataBlock = nullptr;  // the AUDO entry: u32 size, then the bytes
  uint32_t dataSize = 0;               // the entry's size word, checked against its chunk
  int32_t sourceBuffer = -1;
  int32_t audioFileIndex = -1;
  int32_t alBuffer = -1;  // -1 none, 0 not created
  bool streamed = false;
  bool compressed = false;
  bool decompressOnLoad = false;
  bool destroyed = false;
  const uint8_t* compressedData = nullptr;
  uint32_t compressedSize = 0;
  std::optional<std::string> streamPath;
  float length = -1.0f;
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t lengthInSamples = 0;
  float startPosition = 0.0f;
  int32_t audioGroup = 0;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  CNoise* queueVoice = nullptr;
  bool isPlayQueue = false;

  cAudio_Sound() { gain.Init(1.0f); }
  bool OggHandled() const { return streamed || compressed; }
  void LoadData(int32_t group);
  void FreeData();
  bool Play(CNoise* voice);
};

struct SoundPlayRequest {
  enum Kind : int32_t { PLAIN = 0, AT_POSITION = 1, ON_EMITTER = 2 };
  int32_t kind = PLAIN;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float falloffReference = 0.0f;
  float falloffMaximum = 1.0f;
  float falloffFactor = 1.0f;
  cAudio_Sound* sound = nullptr;
  int32_t soundId = -1;
  CEmitter* emitter = nullptr;
  int32_t emitterIndex = -1;
  float priority = 0.0f;
  bool loop = false;
  float gain = 1.0f;
  float offset = -1.0f;  // seconds; -1: the sound's start position
  float pitch = 1.0f;
  uint32_t listenerMask = 1;

  // Validates, takes a voice and starts it: the new voice id, or -1 when nothing plays.
  int32_t Play();
};

struct CNoise {
  bool active = false;
  int32_t stopping = 0;  // frames since a soft stop began, plus one
  bool ogg = false;
  bool stopRequested = false;
  int32_t sourceSlot = -1;
  uint32_t voiceId = 0;
  int32_t sound = -1;
  float priority = 1.0f;
  bool loop = false;
  GainFader gain;
  float startOffset = -1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  CEmitter* emitter = nullptr;
  double loopStart = 0.0;
  double loopEnd = 0.0;

  CNoise();
  void Start(const SoundPlayRequest& request);
  void ConfigureSource(const SoundPlayRequest& request);
  float GetGain() const;
  float GetPitch() const;
  uint32_t Source() const;  // the AL source name, 0 without a slot
};

// The Ogg manager's side of playback. Entries left null refuse: a play fails, a decode gives
// no buffer, the rest do nothing. Until Ogg streaming is installed every entry is null.
struct OggManagerOps {
  void (*init)(int32_t threads, int32_t voices);
  void (*shutdown)();
  void (*update)();  // releases the voices whose channels ended
  bool polling;      // runs update after each event phase too
  int32_t (*playSound)(cAudio_Sound* sound, CNoise* voice, float offset);  // -1: failed
  void (*stopSound)(int32_t slot);
  void (*pauseSound)(int32_t slot);
  void (*resumeSound)(int32_t slot, CNoise* voice);
  void (*setLooping)(int32_t slot, bool loop);
  void (*setPosition)(int32_t slot, double seconds);
  void (*setLoopStart)(int32_t slot, double seconds);
  void (*setLoopEnd)(int32_t slot, double seconds);
  void (*prepareSound)(cAudio_Sound* sound);  // fills length, rate, channels
  uint32_t (*decompress)(cAudio_Sound* sound);  // one AL buffer of the whole stream, 0 failed
  double (*trackPosition)(CNoise* voice, cAudio_Sound* sound);  // seconds
};
void Audio_SetOggManager(const OggManagerOps* ops);  // null: the refusing stand-in
const OggManagerOps* Audio_GetOggManager();

// Whether audio runs: the data file's audio option without -noaudio. Audio_Init reads
// -noaudio; the runner's start-up sets the option's flag before it.
void Audio_SetEnabled(bool enabled);
bool Audio_Enabled();
void Audio_SetNoAudio(bool noAudio);
bool Audio_NoAudio();

void Audio_Init();
void Audio_LoadAllSoundData();
void Audio_Tick();
void Audio_Shutdown();
void Audio_PollOgg();

cAudio_Sound* Audio_GetSound(int32_t id);
// Whether the slot of a sound id holds a sound, a stream marked for deletion included.
bool Audio_SlotHoldsSound(int32_t id);
int32_t Audio_AssetCount();
CNoise* Audio_FindVoice(int32_t id);
CNoise* Audio_FindVoiceOfSound(int32_t id);
CNoise* Audio_AllocVoice(int32_t soundId, float priority);
void Audio_StopVoice(CNoise* voice, bool immediate);
void Audio_ReleaseVoice(CNoise* voice);
void Audio_StopAll(bool immediate);
void Audio_StopSound(int32_t id);
void Audio_SetChannelCount(int32_t n);
int32_t Audio_SourceCount();
uint32_t Audio_SourceOfSlot(int32_t slot);  // the AL source name of a voice slot, 0 for none
float Audio_GetSoundLength(int32_t id);
void Audio_ProcessQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown);
int32_t Audio_CheckALError(const char* label);

// The voice table in allocation order (slot i plays on source i).
const std::vector<std::unique_ptr<CNoise>>& Audio_Voices();

// The run-time tables (buffer sounds, play queues, streams): a sound goes into the first empty
// slot (the buffer-sound table grows by 16, the others by 1); the id, or -1 when audio is off.
int32_t Audio_AddBufferSound(std::unique_ptr<cAudio_Sound> sound);
int32_t Audio_AddPlayQueue(std::unique_ptr<cAudio_Sound> sound);
int32_t Audio_AddStream(std::unique_ptr<cAudio_Sound> sound);
// The stream table's slots, those marked destroyed included (null: empty).
int32_t Audio_StreamSlotCount();
cAudio_Sound* Audio_StreamSlot(int32_t index);
// Deletes a run-time sound by id; false when the id names none.
bool Audio_FreeRuntimeSound(int32_t id);

// Sound assets as the SOND reader fills them.
void Audio_ResizeAssets(int32_t n);
void Audio_SetAsset(int32_t index, std::unique_ptr<cAudio_Sound> sound, const char* name);
int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);

// Audio groups: group 0 is the data file's own and always loaded; every other group's sounds
// live in "audiogroup%d.dat" beside the program, loaded on a thread of its own and unloaded once
// no voice plays them (audio_groups.cpp).
struct AudioGroupRecord {
  enum State : int32_t { UNLOADED = 0, LOADING = 1, LOADED = 2, UNLOADING = 3 };
  std::string name;
  int32_t id = 0;
  int32_t state = UNLOADED;  // the game thread's alone
  bool loaded = false;       // state LOADED, or group 0
  int32_t soundCount = 0;
  int32_t loadedCount = 0;   // the loader thread's while it runs
  int32_t progress = 0;      // percent, under the thread's lock
  bool threadStarted = false;
  uint8_t* fileBlock = nullptr;  // the group file; its sounds point into it while loaded
  int64_t fileSize = 0;
  std::unique_ptr<CThread> thread;
  Mutex* lock = nullptr;
  GainFader gain;
  AudioGroupRecord() { gain.Init(1.0f); }
  ~AudioGroupRecord();
  AudioGroupRecord(const AudioGroupRecord&) = delete;
  AudioGroupRecord& operator=(const AudioGroupRecord&) = delete;
};
void AudioGroups_Create(int32_t count);
void AudioGroups_SetName(int32_t group, const char* name);
int32_t AudioGroups_Count();
AudioGroupRecord* AudioGroups_Get(int32_t group);
const char* AudioGroups_GetName(int32_t group);  // "<undefined>" for a missing group
bool AudioGroups_IsLoaded(int32_t group);
int32_t AudioGroups_GetProgress(int32_t group);
float AudioGroups_GetGain(int32_t group);
void AudioGroups_SetGain(int32_t group, float gain, int64_t ms);
// Starts loading a group's file; true when the load started (its end raises the async event
// of subtype 72 at a later update).
bool LoadAudioGroup(int32_t group);
bool AudioGroups_Unload(int32_t group);
// The AUDO chunk size of a group file (tag at 8, size at 12, payload from 16), 0 when the file
// is no group file or the chunk runs past its end.
uint32_t AudioGroup_ChunkSize(const uint8_t* file, int64_t size);
void AudioGroups_Update();
void AudioGroups_Step(int32_t group);  // one more sound of a loading group prepared
void AudioGroups_Free();
// The group loader's side: the group's sound data, fading its voices out before an unload,
// and whether any active voice still plays one of its sounds.
void Audio_LoadGroupSoundData(int32_t group);
void Audio_StopGroup(int32_t group);
bool Audio_IsGroupIdle(int32_t group);

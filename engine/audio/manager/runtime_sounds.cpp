// Buffer sounds, play queues, streams, sync groups and recorders: the audio manager's records
// in their id ranges, the checks and messages of their built-ins, and the recorder pass.
#include "engine/audio/manager/runtime_sounds.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/al/al.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sdl/sdl_capture.h"
#include "engine/core/error.h"
#include "engine/io/async_requests.h"
#include "engine/io/file_access.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"

namespace {

constexpr int32_t kAudioRecordingSubtype = 73;
constexpr int32_t kFormatU8 = 1;   // buffer_u8
constexpr int32_t kFormatS16 = 4;  // buffer_s16
constexpr uint32_t kRecordRate = 16000;
constexpr int32_t kRecordRingSamples = 32000;
constexpr int32_t kPathMax = 2048;

struct SRecordingInfo {
  uint32_t sampleRate = kRecordRate;
  uint32_t format = AL_FORMAT_MONO16;
  std::string deviceName;
  bool recording = false;
  ALCdevice_struct* device = nullptr;
};

const char* DefaultDeviceNames() { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }
ALCdevice_struct* DefaultOpen(const char* name) {
  return alcCaptureOpenDevice(name, kRecordRate, AL_FORMAT_MONO16, kRecordRingSamples);
}
const AudioCaptureOps kDefaultCapture{DefaultDeviceNames, DefaultOpen};
const AudioCaptureOps* g_Capture = &kDefaultCapture;

std::vector<std::optional<std::string>> g_Devices;
std::vector<std::unique_ptr<SRecordingInfo>> g_Recorders;

bool IsQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }

cAudio_Sound* QueueOf(int32_t id) {
  cAudio_Sound* q = IsQueueId(id) ? Audio_GetSound(id) : nullptr;
  return q && q->isPlayQueue ? q : nullptr;
}

// The queue's voice while it still is one: voices are deleted by a channel-count change, and a
// drained queue's voice may have been handed to another sound since.
CNoise* LiveQueueVoice(cAudio_Sound* q, int32_t id) {
  if (!q->queueVoice) return nullptr;
  for (const auto& v : Audio_Voices())
    if (v.get() == q->queueVoice && v->sound == id) return v.get();
  q->queueVoice = nullptr;
  return nullptr;
}

void StopVoicesOf(int32_t id) {
  for (const auto& v : Audio_Voices())
    if (v->sound == id && v->active) Audio_StopVoice(v.get(), true);
}

void CloseRecorder(SRecordingInfo* r) {
  if (r->device) {
    alcCaptureStop(r->device);
    alcCaptureCloseDevice(r->device);
    delete r->device;
    r->device = nullptr;
  }
  r->recording = false;
}

}  // namespace

// ---- Buffer sounds ----

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Raise("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  IBuffer* b = Buffer_Get(buffer);
  if (!b) {
    g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
    return -1;
  }
  if (b->type == buffer_grow) {
    g_DebugConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
    return -1;
  }
  if (b->usedSize == 0) {
    g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  rate = std::clamp(rate, 8000, 48000);
  if (channels < 0 || channels > 2) {
    Error_Raise("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  offset = std::max(offset, 0);
  if (length < 0) {
    g_DebugConsole->Output("audio_create_buffer_sound: invalid length %d\n", length);
    return -1;
  }
  // In 64 bits: offset + length must not wrap past the buffer's end.
  if (static_cast<int64_t>(b->usedSize) < static_cast<int64_t>(offset) + length) {
    g_DebugConsole->Output(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n", offset,
        length);
    return -1;
  }
  if (length == 0) length = b->usedSize - offset;
  if (length == 0) {
    g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  if (!Audio_Enabled()) return -1;
  auto sound = std::make_unique<cAudio_Sound>();
  cAudio_Sound* s = sound.get();
  const int32_t id = Audio_AddBufferSound(std::move(sound));
  if (id < 0) return -1;
  uint32_t al = 0;
  alGenBuffers(1, &al);
  if (Audio_CheckALError("Audio_CreateBufferSound(1)") != AL_NO_ERROR || al == 0) {
    Audio_FreeRuntimeSound(id);
    return -1;
  }
  s->alBuffer = static_cast<int32_t>(al);
  const bool stereo = channels == 1;
  const int32_t alFormat = format == kFormatU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                               : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
  alBufferData(al, alFormat, b->data + offset, length, rate);
  if (Audio_CheckALError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
    Audio_FreeRuntimeSound(id);
    g_DebugConsole->Output(
        "audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n");
    return -1;
  }
  s->channels = stereo ? 2 : 1;
  const int32_t bytes = format == kFormatU8 ? 1 : 2;
  s->sampleRate = rate;
  s->length = static_cast<float>(static_cast<double>(length) / (s->channels * bytes) / rate);
  s->sourceBuffer = buffer;
  ++b->userCount;  // the AL buffer reads the script buffer's bytes in place
  return id;
}

int32_t Audio_FreeBufferSound(int32_t id) {
  if (id < kBufferSoundBase || id >= kPlayQueueBase) return 0;
  cAudio_Sound* s = Audio_GetSound(id);
  if (!s) return 0;
  StopVoicesOf(id);
  // A buffer queued on a play queue's source is still read by the mixer: the sound, and its
  // hold on the script buffer, stay until the queue gives the buffer back.
  if (s->alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(s->alBuffer))) {
    const uint32_t al = static_cast<uint32_t>(s->alBuffer);
    alGetError();
    alDeleteBuffers(1, &al);
    if (alGetError() != AL_NO_ERROR) {
      g_DebugConsole->Output("audio_free_buffer_sound: sound %d is queued on a play queue\n", id);
      return 0;
    }
    s->alBuffer = -1;
  }
  if (IBuffer* b = Buffer_Get(s->sourceBuffer)) {
    if (--b->userCount < 0) {
      g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
      b->userCount = 0;
    }
  }
  Audio_FreeRuntimeSound(id);
  return 1;
}

// ---- Play queues ----

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2) {
    Error_Raise("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  rate = std::max(rate, 1000);
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Raise("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  auto q = std::make_unique<cAudio_Sound>();
  q->alBuffer = -1;
  q->channels = 1;
  q->length = 0.0f;
  q->sampleRate = std::min(rate, 48000);
  q->queueFormat = format;
  q->queueChannels = channels;
  const int32_t id = Audio_AddPlayQueue(std::move(q));
  if (id >= 0) g_DebugConsole->Output("create queue %d\n", id);
  return id;
}

int32_t Audio_QueueBufferSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
  if (!Audio_Enabled()) return -1;
  cAudio_Sound* q = QueueOf(queue);
  if (!q) {
    g_DebugConsole->Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queue);
    return -1;
  }
  const int32_t sound = Audio_CreateBufferSound(buffer, q->queueFormat, q->sampleRate, offset, length, q->queueChannels);
  cAudio_Sound* bs = Audio_GetSound(sound);
  if (!bs) {
    g_DebugConsole->Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", sound);
    return -1;
  }
  CNoise* voice = LiveQueueVoice(q, queue);
  if (!voice) {
    SoundPlayRequest r;
    r.soundId = queue;
    r.sound = q;
    r.priority = 10.0f;
    voice = Audio_AllocVoice(queue, 10.0f);
    if (!voice) {
      g_DebugConsole->Output("audio_queue_buffer_sound: Failed to find free voice\n");
      Audio_FreeBufferSound(sound);  // else it and the buffer's use would never be given back
      return -1;
    }
    voice->Start(r);
    q->queueVoice = voice;
  }
  const uint32_t src = voice->Source();
  const uint32_t al = static_cast<uint32_t>(bs->alBuffer);
  alSourceQueueBuffers(src, 1, &al);
  Audio_CheckALError("audio_queue_buffer_sound (queueing buffer)");
  alSourcei(src, AL_LOOPING, 0);
  return static_cast<int32_t>(voice->voiceId);
}

int32_t Audio_FreePlayQueue(int32_t id) {
  cAudio_Sound* q = QueueOf(id);
  if (!q) return 0;
  if (CNoise* voice = LiveQueueVoice(q, id)) {
    const uint32_t src = voice->Source();
    int32_t queued = 0;
    alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
      alSourcePlay(src);  // a stop then counts every queued buffer as processed
      alSourceStop(src);
    }
    Audio_ProcessQueueBuffers(voice, id, true);
    Audio_StopVoice(voice, true);
    voice->sound = -1;  // a later queue in this slot must not take it for its own
  }
  q->queueVoice = nullptr;
  Audio_FreeRuntimeSound(id);
  return 1;
}

// ---- Streams ----

int32_t Audio_CreateStream(const char* name) {
  if (!Audio_Enabled() || !name) return -1;
  char path[kPathMax] = {};
  bool found = false;
  if (LoadSave_SaveFileExists(name) && LoadSave_ResolveSavePath(path, sizeof path, name) == 0 && path[0] != '\0')
    found = true;
  else if (LoadSave_BundleFileExists(name) && LoadSave_ResolveBundlePath(path, sizeof path, name) == 0 &&
           path[0] != '\0')
    found = true;
  if (!found) {
    g_DebugConsole->Output("audio_create_stream : could not file file '%s'\n", name);
    return -1;
  }
  auto s = std::make_unique<cAudio_Sound>();
  s->alBuffer = 0;
  s->channels = 1;
  s->length = 0.0f;
  s->streamed = true;
  s->compressed = true;
  s->name = path;
  s->streamPath = std::string(path);
  return Audio_AddStream(std::move(s));
}

int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamBase || id >= kVoiceIdBase) {
    g_DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  cAudio_Sound* s = Audio_GetSound(id);
  if (!s) return -1;
  StopVoicesOf(id);
  s->destroyed = true;  // the Ogg manager deletes it once no channel plays it
  return 1;
}

// ---- Sync groups ----

int32_t Audio_CreateSyncGroup(bool loop) {
  const int32_t group = COggAudio::Get().CreateSyncGroup(loop);
  Audio_CheckALError("Audio_CreateSyncGroup");
  return group;
}

void Audio_DestroySyncGroup(int32_t group) { COggAudio::Get().DestroySyncGroup(group); }

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
  if (!Audio_Enabled()) return -1;
  cAudio_Sound* sound = Audio_GetSound(soundId);
  if (!sound) {
    g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->OggHandled()) {
    g_DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroups_IsLoaded(sound->audioGroup)) {
    g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", sound->name.c_str(), sound->audioGroup);
    return -1;
  }
  if (sound->streamed && !sound->streamPath) {
    char path[kPathMax];
    if (LoadSave_ResolveBundlePath(path, sizeof path, sound->name.c_str()) == 0 && path[0] != '\0' &&
        LoadSave_BundleFileExists(sound->name.c_str()))
      sound->streamPath = std::string(path);
  }
  return COggAudio::Get().AddToSyncGroup(sound, group);
}

void Audio_StartSyncGroup(int32_t group) { COggAudio::Get().PlaySyncGroup(group); }
void Audio_PauseSyncGroup(int32_t group) { COggAudio::Get().PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int32_t group) { COggAudio::Get().ResumeSyncGroup(group); }
void Audio_StopSyncGroup(int32_t group) { COggAudio::Get().StopSyncGroup(group); }
double Audio_SyncGroupPosition(int32_t group) { return COggAudio::Get().GetSyncGroupPosition(group); }
bool Audio_SyncGroupIsPlaying(int32_t group) {
  return Audio_Enabled() && COggAudio::Get().SyncGroupIsPlaying(group);
}
bool Audio_SyncGroupIsPaused(int32_t group) { return Audio_Enabled() && COggAudio::Get().SyncGroupIsPaused(group); }

// ---- Recording ----

void Audio_SetCaptureOps(const AudioCaptureOps* ops) { g_Capture = ops ? ops : &kDefaultCapture; }

int32_t Audio_GetRecorderCount() {
  g_Devices.clear();
  const char* names = g_Capture->deviceNames ? g_Capture->deviceNames() : nullptr;
  for (const char* p = names; p && *p; p += std::char_traits<char>::length(p) + 1) g_Devices.emplace_back(p);
  return static_cast<int32_t>(g_Devices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
  const int32_t n = static_cast<int32_t>(g_Devices.size());
  if (device < 0 || device > n) {
    g_DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
    return -1;
  }
  if (device == n || !g_Devices[static_cast<size_t>(device)]) {
    g_DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
    return -1;
  }
  const DsMapPair pairs[5] = {{"name", 0.0, g_Devices[static_cast<size_t>(device)]->c_str()},
                              {"index", static_cast<double>(device), nullptr},
                              {"data_format", 4.0, nullptr},
                              {"sample_rate", static_cast<double>(kRecordRate), nullptr},
                              {"channels", 0.0, nullptr}};
  return DsMap_CreateFromPairList(pairs, 5);
}

int32_t Audio_StartRecording(int32_t device) {
  const int32_t n = static_cast<int32_t>(g_Devices.size());
  if (device < 0 || device > n) {
    g_DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  if (device == n || !g_Devices[static_cast<size_t>(device)]) {
    g_DebugConsole->Output("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  const std::string& name = *g_Devices[static_cast<size_t>(device)];
  SRecordingInfo* r = nullptr;
  for (auto& slot : g_Recorders)
    if (slot && slot->deviceName == name) r = slot.get();
  if (r && r->recording) {
    g_DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  if (!r) {
    auto made = std::make_unique<SRecordingInfo>();
    ALCdevice_struct* opened = g_Capture->open ? g_Capture->open(name.c_str()) : nullptr;
    Audio_CheckALError("alcCaptureOpenDevice");
    if (!opened) {
      g_DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    made->device = opened;
    made->deviceName = name;
    r = made.get();
    auto empty = std::find(g_Recorders.begin(), g_Recorders.end(), nullptr);
    if (empty != g_Recorders.end())
      *empty = std::move(made);
    else
      g_Recorders.push_back(std::move(made));
  }
  alcCaptureStart(r->device);
  Audio_CheckALError("alcCaptureStart");
  r->recording = true;
  for (size_t i = 0; i < g_Recorders.size(); ++i)
    if (g_Recorders[i].get() == r) return static_cast<int32_t>(i);
  g_DebugConsole->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

int32_t Audio_StopRecording(int32_t recorder) {
  SRecordingInfo* r = recorder >= 0 && static_cast<size_t>(recorder) < g_Recorders.size()
                          ? g_Recorders[static_cast<size_t>(recorder)].get()
                          : nullptr;
  if (!r || !r->recording) {
    g_DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
    return -1;
  }
  CloseRecorder(r);
  g_Recorders[static_cast<size_t>(recorder)].reset();
  return 0;
}

void Audio_RecorderPass() {
  for (size_t i = 0; i < g_Recorders.size(); ++i) {
    SRecordingInfo* r = g_Recorders[i].get();
    if (!r || !r->recording || !r->device) continue;
    int32_t n = 0;
    alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &n);
    if (n <= 0 || static_cast<double>(n) / r->sampleRate <= 0.1) continue;
    const int64_t bytes = static_cast<int64_t>(n) * 2;
    if (bytes > INT32_MAX / 2) continue;
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), buffer_fast, 0);
    IBuffer* b = Buffer_Get(index);
    if (!b) continue;
    alcCaptureSamples(r->device, b->data, n);
    b->usedSize = std::min(static_cast<int32_t>(bytes), b->size);
    const DsMapPair pairs[3] = {{"buffer_id", static_cast<double>(index), nullptr},
                                {"channel_index", static_cast<double>(i), nullptr},
                                {"data_len", static_cast<double>(bytes), nullptr}};
    const int32_t map = DsMap_CreateFromPairList(pairs, 3);
    if (map < 0 || !AsyncEvent_CreateWithBuffer(map, index, kAudioRecordingSubtype)) {
      Buffer_DestroyIndex(index);
      continue;
    }
  }
}

void Audio_FreeRecorders() {
  for (auto& r : g_Recorders)
    if (r) CloseRecorder(r.get());
  g_Recorders.clear();
  g_Devices.clear();
}

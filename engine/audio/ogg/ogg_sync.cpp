// Sync groups: several compressed sounds decoded in lockstep and mixed into one 16-bit stream
// with a ramped gain per sound, played on the group's own AL source.
#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/al/debug_view.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/ogg/ogg_channel.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

using namespace ogg_detail;

namespace {

constexpr int64_t kCycleUs = 16000;
constexpr int32_t kBlockSamples = kOggBlockBytes / 2;

enum : int32_t { kCmdNone = 0, kCmdStop = 1, kCmdPlay = 2, kCmdPause = 3, kCmdResume = 4 };

int16_t* MixBlock(COggSyncGroup* g, int32_t i) { return g->mix + i * kBlockSamples; }

void CloseSyncChannel(SOggChannel* ch, COggStreamThread* t) {
  CloseChannel(ch, t);
  ch->blocksDecoded = 0;
}

// Decodes one block of the channel and mixes it into the mix block with the gain ramped from
// the previous block's; the bytes decoded, 0 at the end or on an error.
int32_t DecodeAndMix(COggSyncGroup* g, SOggChannel* ch, int16_t* mix, float gain) {
  COggStreamThread* t = &g->host;
  uint8_t* block = ch->pcm + ch->decodedPosition % 2 * kOggBlockBytes;  // decodedPosition: the block index
  int32_t bytes = 0;
  while (bytes < kOggBlockBytes) {
    int section = 0;
    const long n = ov_read(&ch->vf, reinterpret_cast<char*>(block + bytes), kOggBlockBytes - bytes, &section);
    if (n < 0) {
      OggLog(t, "ov_read returned %ld -> %s\n", n, Ogg_ErrorName(n));
      ++ch->decodedPosition;
      return 0;
    }
    if (n > 0) {
      bytes += static_cast<int32_t>(n);
      continue;
    }
    bool wrapped = false;
    if (g->loop && ch->syncLength > 0) {
      const int r = ov_pcm_seek(&ch->vf, ov_pcm_tell(&ch->vf) % ch->syncLength);
      if (r == 0)
        wrapped = true;
      else
        OggLog(t, "ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
    }
    if (wrapped) continue;
    if (bytes > 0) break;
    ++ch->decodedPosition;
    return 0;
  }
  const int32_t k = bytes / 2;
  const auto* samples = reinterpret_cast<const int16_t*>(block);
  const float from = ch->previousGain;
  for (int32_t i = 0; i < k; ++i) {
    const float level = from + (gain - from) * static_cast<float>(i) / static_cast<float>(k);
    int32_t v = static_cast<int32_t>(level * static_cast<float>(samples[i]) + static_cast<float>(mix[i]));
    mix[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
  }
  ch->previousGain = gain;
  ch->syncPosition += bytes / (2 * (ch->channels > 0 ? ch->channels : 1));
  if (g->loop && ch->syncLength > 0) ch->syncPosition %= ch->syncLength;
  ++ch->decodedPosition;
  return bytes;
}

void UpdatePosition(COggSyncGroup* g) {
  int64_t position = 0, length = 0;
  for (int32_t i = 0; i < g->activeCount; ++i) {
    const SOggChannel* ch = g->channels[static_cast<size_t>(i)].get();
    if (!ch->sound) continue;
    position = std::max(position, ch->syncPosition);
    if (ch->syncLength != INT64_MAX) length = std::max(length, ch->syncLength);
  }
  OggLocked lock(&g->host);
  g->position = length > 0 ? std::min(position, length) : position;
}

void FillMix(COggSyncGroup* g, const std::vector<float>& gains) {
  int16_t* mix = MixBlock(g, g->current);
  for (int32_t i = 0; i < g->activeCount; ++i) {
    SOggChannel* ch = g->channels[static_cast<size_t>(i)].get();
    if (!ch->active || !ch->decoderOpen) continue;
    ++ch->blocksDecoded;
    if (ov_pcm_tell(&ch->vf) != ch->syncPosition && ch->syncPosition < ch->syncLength)
      ov_pcm_seek(&ch->vf, ch->syncPosition);
    if (DecodeAndMix(g, ch, mix, gains[static_cast<size_t>(i)]) <= 0) ch->state = kOggEnded;
    if (ch->state == kOggEnded) {
      CloseSyncChannel(ch, &g->host);
      OggLocked lock(&g->host);
      ch->active = false;
    }
  }
  UpdatePosition(g);
}

void GiveBlock(COggSyncGroup* g, uint32_t buffer, int32_t block) {
  alBufferData(buffer, g->format, MixBlock(g, block), kOggBlockBytes, g->rate);
}

// Opens every sound, decodes and mixes the first two blocks and starts the source; false when
// a sound cannot be opened (the group has then failed).
bool StartPlaying(COggSyncGroup* g, const std::vector<float>& gains) {
  COggStreamThread* t = &g->host;
  std::memset(g->mix, 0, 2 * kOggBlockBytes);
  int32_t n = 0;
  for (size_t i = 0; i < g->channels.size(); ++i)
    if (g->channels[i]->sound) n = static_cast<int32_t>(i) + 1;
  g->activeCount = n;
  {
    OggLocked lock(t);
    for (auto& ch : g->channels) ch->syncPosition = 0;
    g->position = 0;
  }
  g->current = 0;
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel* ch = g->channels[static_cast<size_t>(i)].get();
    if (!ch->sound) continue;
    ch->previousGain = gains[static_cast<size_t>(i)];
    CloseSyncChannel(ch, t);
    if (!OpenStream(ch, t)) {
      OggLog(t, "failed to open stream file!");
      OggLocked lock(t);
      g->failed = true;
      return false;
    }
    const vorbis_info* info = ov_info(&ch->vf, -1);
    {
      OggLocked lock(t);
      ch->active = true;
      ch->channels = info->channels;
      ch->rate = static_cast<int32_t>(info->rate);
      ch->syncLength = ov_pcm_total(&ch->vf, -1);
    }
    ch->state = g->loop ? kOggPlayingLooped : kOggPlayingOnce;
    ch->blocksDecoded = 0;
    ch->decodedPosition = 0;
    if (DecodeAndMix(g, ch, MixBlock(g, 0), gains[static_cast<size_t>(i)]) <= 0) {
      CloseSyncChannel(ch, t);
      OggLocked lock(t);
      ch->active = false;
    }
  }
  const SOggChannel* first = g->channels[0].get();
  g->format = first->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  g->rate = first->rate > 0 ? first->rate : 44100;
  UpdatePosition(g);
  GiveBlock(g, g->buffers[0], 0);
  g->current = 1;
  FillMix(g, gains);
  GiveBlock(g, g->buffers[1], 1);
  alSourceQueueBuffers(g->source, 2, g->buffers);
  alSourcePlay(g->source);
  alSourcef(g->source, AL_GAIN, 1.0f);
  g->current = 0;
  return true;
}

int SyncThreadMain(CThread* thread) {
  auto* g = static_cast<COggSyncGroup*>(thread->m_pArg);
  COggAudio& ogg = COggAudio::Get();
  for (;;) {
    const int64_t begin = Timing_GetTimeUs();
    if (ogg.SyncStep(g)) break;
    const int64_t wait = kCycleUs - (Timing_GetTimeUs() - begin);
    if (wait > 0) Timing_SleepUs(wait, false);
  }
  return 0;
}

}  // namespace

COggSyncGroup* COggAudio::SyncGroup(int32_t group) {
  return group >= 0 && static_cast<size_t>(group) < syncGroups_.size() ? syncGroups_[static_cast<size_t>(group)].get()
                                                                         : nullptr;
}

void COggAudio::StartSyncGroup(COggSyncGroup* g) {
  const int32_t capacity = std::max(1, voices_ / std::max(1, threadCount_));
  for (int32_t i = 0; i < capacity; ++i) {
    auto ch = std::make_unique<SOggChannel>();
    ch->pcm = static_cast<uint8_t*>(MemoryManager_Alloc(2 * kOggBlockBytes, __FILE__, __LINE__, true));
    g->channels.push_back(std::move(ch));
  }
  g->gains.assign(g->channels.size(), 1.0f);
  g->mix = static_cast<int16_t*>(MemoryManager_AllocAligned(2 * kOggBlockBytes, 128, __FILE__, __LINE__, true));
  alGenSources(1, &g->source);
  alSourcef(g->source, AL_GAIN, 0.0f);
  alSourcei(g->source, AL_DISTANCE_MODEL, AL_NONE);
  alSourcei(g->source, AL_SOURCE_2D, 1);
  alGenBuffers(2, g->buffers);
  g->current = 0;
  Mutex_Init(&g->host.lock, "OggMutex");
  g->host.lockMade = true;
  g->host.started = true;
  if (polling_) return;
  if (!Thread_Start(&g->host.thread, SyncThreadMain, g, "Ogg Sync Thread", 0)) {
    g_DebugConsole->Output("Error %d creating ogg thread\n", static_cast<int>(g->host.thread.m_LastError));
    return;
  }
  g->host.running = true;
}

void COggAudio::FreeSyncGroup(COggSyncGroup* g) {
  if (g->host.started) {
    {
      OggLocked lock(&g->host);
      g->host.stopRequest = true;
    }
    if (g->host.running) Thread_Join(&g->host.thread);
    g->host.running = false;
  }
  if (g->source != 0) {
    alSourceStop(g->source);
    UnqueueAll(g->source);
  }
  for (auto& ch : g->channels) FreeChannel(ch.get());
  g->channels.clear();
  if (!g->host.errorText.empty()) g_DebugConsole->Output("%s", g->host.errorText.c_str());
  g->host.errorText.clear();
  if (g->buffers[0] != 0) alDeleteBuffers(2, g->buffers);
  if (g->source != 0) alDeleteSources(1, &g->source);
  g->buffers[0] = g->buffers[1] = 0;
  g->source = 0;
  if (g->host.lockMade) Mutex_Destroy(&g->host.lock);
  g->host.lockMade = false;
  MemoryManager_Free(g->mix);
  g->mix = nullptr;
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
  size_t slot = 0;
  while (slot < syncGroups_.size() && syncGroups_[slot]) ++slot;
  if (slot == syncGroups_.size()) syncGroups_.resize(syncGroups_.size() + 8);
  auto g = std::make_unique<COggSyncGroup>();
  g->index = static_cast<int32_t>(slot);
  g->loop = loop;
  g->accepting = true;
  StartSyncGroup(g.get());
  syncGroups_[slot] = std::move(g);
  return static_cast<int32_t>(slot);
}

int32_t COggAudio::AddToSyncGroup(cAudio_Sound* sound, int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  if (!g || !sound || !g->accepting || !g->host.started) return -1;
  if (g->soundCount >= static_cast<int32_t>(g->channels.size())) {
    g_DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  // The group mixes sample by sample in slot 0's format: another layout would play wrongly.
  if (sound->sampleRate <= 0) PrepareSound(sound);
  if (g->soundCount > 0) {
    const cAudio_Sound* first = g->channels[0]->pendingSound;
    if (first && (first->channels != sound->channels || first->sampleRate != sound->sampleRate)) {
      g_DebugConsole->Output("Sync group sound %s has %d channels at %d Hz, not the first sound's %d at %d Hz: not adding it.\n",
                             sound->name.c_str(), sound->channels, sound->sampleRate, first->channels, first->sampleRate);
      return -1;
    }
  }
  const int32_t slot = g->soundCount;
  SOggChannel* ch = g->channels[static_cast<size_t>(slot)].get();
  {
    OggLocked lock(&g->host);
    ch->active = true;
    ch->command = kOggPlay;
    ch->seekTime = 0.0f;
    ch->listenerMask = 1;
    ch->pendingSound = sound;
    g->gains[static_cast<size_t>(slot)] = sound->gain.Get();
  }
  ++g->soundCount;
  return slot;
}

void COggAudio::PlaySyncGroup(int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  if (!g || !g->host.started || g->soundCount == 0) return;
  OggLocked lock(&g->host);
  g->command = kCmdPlay;
}

void COggAudio::StopSyncGroup(int32_t group) {
  if (COggSyncGroup* g = SyncGroup(group); g && g->host.started) {
    OggLocked lock(&g->host);
    g->command = kCmdStop;
  }
}

void COggAudio::PauseSyncGroup(int32_t group) {
  if (COggSyncGroup* g = SyncGroup(group); g && g->host.started) {
    OggLocked lock(&g->host);
    g->command = kCmdPause;
  }
}

void COggAudio::ResumeSyncGroup(int32_t group) {
  if (COggSyncGroup* g = SyncGroup(group); g && g->host.started) {
    OggLocked lock(&g->host);
    g->command = kCmdResume;
  }
}

int32_t COggAudio::SyncState(COggSyncGroup* g) {
  if (!g->host.started) return 0;
  OggLocked lock(&g->host);
  switch (g->command) {
    case kCmdStop: return 0;
    case kCmdPlay:
    case kCmdResume: return 1;
    case kCmdPause: return 2;
    default: break;
  }
  const int32_t state = SourceInt(g->source, AL_SOURCE_STATE);
  return state == AL_PLAYING ? 1 : state == AL_PAUSED ? 2 : 0;
}

bool COggAudio::SyncGroupIsPlaying(int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  return g && SyncState(g) == 1;
}

bool COggAudio::SyncGroupIsPaused(int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  return g && SyncState(g) == 2;
}

double COggAudio::GetSyncGroupPosition(int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  if (!g) return -1.0;
  int32_t rate = 44100;
  if (g->soundCount > 0) {
    cAudio_Sound* first = g->channels[0]->pendingSound;
    if (first && first->sampleRate <= 0) PrepareSound(first);
    if (first && first->sampleRate > 0) rate = first->sampleRate;
  }
  int64_t position;
  {
    OggLocked lock(&g->host);
    position = g->position;
  }
  return static_cast<double>(position + SourceInt(g->source, AL_SAMPLE_OFFSET)) / rate;
}

void COggAudio::DestroySyncGroup(int32_t group) {
  COggSyncGroup* g = SyncGroup(group);
  if (!g) return;
  FreeSyncGroup(g);
  syncGroups_[static_cast<size_t>(group)].reset();
  if (debugGroup_ == group) debugGroup_ = -1;
}

bool COggAudio::SyncStep(COggSyncGroup* g) {
  COggStreamThread* t = &g->host;
  int32_t command;
  bool stop, failed;
  std::vector<float> gains;
  {
    OggLocked lock(t);
    command = g->command;
    stop = t->stopRequest;
    failed = g->failed;
    for (auto& ch : g->channels) {
      if (ch->command & kOggPlay) ch->sound = ch->pendingSound;
      ch->command = 0;
      ch->seekMs = ToMs(ch->seekTime);
    }
    gains = g->gains;
  }
  if (failed || stop) {
    alSourceStop(g->source);
    UnqueueAll(g->source);
    OggLocked lock(t);
    for (auto& ch : g->channels) {
      CloseSyncChannel(ch.get(), t);
      ch->active = false;
    }
    return true;
  }
  const int32_t state = SourceInt(g->source, AL_SOURCE_STATE);
  switch (command) {
    case kCmdPlay:
      if (state == AL_PLAYING) {
        OggLog(t, "OggSyncThread already playing, ignoring new play request\n");
      } else if (!StartPlaying(g, gains)) {
        return false;  // failed: the next cycle ends the thread
      }
      break;
    case kCmdStop:
      alSourceStop(g->source);
      UnqueueAll(g->source);
      g->activeCount = 0;
      break;
    case kCmdPause:
      if (state == AL_PLAYING) alSourcePause(g->source);
      break;
    case kCmdResume:
      if (state == AL_PAUSED) alSourcePlay(g->source);
      break;
    default: break;
  }
  if ((g->activeCount > 0 && state == AL_STOPPED) || state == AL_PLAYING) {
    const int32_t processed = SourceInt(g->source, AL_BUFFERS_PROCESSED);
    for (int32_t i = 0; i < processed; ++i) {
      uint32_t buffer = 0;
      alSourceUnqueueBuffers(g->source, 1, &buffer);
      std::memset(MixBlock(g, g->current), 0, kOggBlockBytes);
      FillMix(g, gains);
      GiveBlock(g, buffer, g->current);
      g->current ^= 1;
      alSourceQueueBuffers(g->source, 1, &buffer);
    }
    if (state == AL_STOPPED && g->activeCount > 0) {
      alSourcePlay(g->source);
      ++g->restarts;
    }
  }
  OggLocked lock(t);
  if (g->command == command) g->command = kCmdNone;
  return false;
}

void COggAudio::UpdateSyncGroups() {
  for (size_t i = 0; i < syncGroups_.size(); ++i) {
    COggSyncGroup* g = syncGroups_[i].get();
    if (!g || !g->host.started) continue;
    bool failed;
    {
      OggLocked lock(&g->host);
      for (int32_t s = 0; s < g->soundCount; ++s)
        if (const cAudio_Sound* sound = g->channels[static_cast<size_t>(s)]->pendingSound)
          g->gains[static_cast<size_t>(s)] = sound->gain.Get();
      failed = g->failed;
      if (!g->host.errorText.empty()) {
        g_DebugConsole->Output("Error (thread index %d): %s", static_cast<int>(i), g->host.errorText.c_str());
        g->host.errorText.clear();
      }
    }
    if (failed) {
      DestroySyncGroup(static_cast<int32_t>(i));
      continue;
    }
    if (polling_ && !g->host.running) {
      const int64_t now = Timing_GetTimeUs();
      if (now - g->host.lastPoll > 15000) {
        g->host.lastPoll = now;
        SyncStep(g);
      }
    }
  }
}

void COggAudio::DrawDebug() {
  AudioDebugOverlay* o = g_AudioDebugOverlay;
  if (!o || !o->TextOutlined) return;
  char line[512];
  int32_t used = 0;  // up to the last slot in use
  for (size_t i = 0; i < syncGroups_.size(); ++i)
    if (syncGroups_[i]) used = static_cast<int32_t>(i) + 1;
  COggSyncGroup* g = SyncGroup(debugGroup_);
  if (!g || !g->host.started) {
    std::snprintf(line, sizeof line, "Audio Sync Count %d", used);
    o->TextOutlined(10.0f, 100.0f, 0xFF000000u, 0xFFFFFFFFu, line);
    return;
  }
  std::snprintf(line, sizeof line, "Audio Sync Count %d Debug %d, %d channels, %d fails", used, g->index, g->soundCount,
                g->restarts.load());
  o->TextOutlined(10.0f, 100.0f, 0xFF000000u, 0xFFFFFFFFu, line);
  const float h = o->lineHeight;
  float y = 100.0f + 2.0f * h;
  const int32_t queued = SourceInt(g->source, AL_BUFFERS_QUEUED);
  const int32_t offset = SourceInt(g->source, AL_SAMPLE_OFFSET);
  const int32_t channels = g->format == AL_FORMAT_STEREO16 ? 2 : 1;
  for (int32_t i = 0; i < queued && o->FillRect; ++i) {
    o->FillRect(10.0f + 105.0f * static_cast<float>(i), y, 100.0f, h, 0xFFFFFFFFu);
    if (i == 0)
      o->FillRect(10.0f + static_cast<float>(offset) * 200.0f * static_cast<float>(channels) / kOggBlockBytes, y, 1.0f,
                  h, 0xFF0000FFu);
  }
  y += h;
  std::snprintf(line, sizeof line, "%d buffers queued", queued);
  o->TextOutlined(10.0f, y, 0xFF000000u, 0xFFFFFFFFu, line);
  y += h;
  const int32_t state = SourceInt(g->source, AL_SOURCE_STATE);
  OggLocked lock(&g->host);
  const int64_t position = g->position;
  for (int32_t s = 0; s < g->soundCount; ++s) {
    const SOggChannel* ch = g->channels[static_cast<size_t>(s)].get();
    const cAudio_Sound* sound = ch->pendingSound;
    uint32_t colour;
    if (state == AL_INITIAL)
      colour = 0xFF00FFFFu;
    else if (state == AL_PAUSED)
      colour = 0xFFFF0000u;
    else if (state == AL_STOPPED)
      colour = 0xFFFF00FFu;
    else
      colour = sound && sound->gain.Get() > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
    const int64_t total = state == AL_INITIAL || !sound ? 0 : sound->lengthInSamples * 2 * sound->channels;
    const int64_t length = ch->syncLength;
    std::snprintf(line, sizeof line, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", s,
                  sound ? sound->name.c_str() : "NULL", static_cast<long long>(total), sound ? sound->channels : 1,
                  sound && sound->sampleRate > 0 ? sound->sampleRate : 44100, static_cast<long long>(length),
                  static_cast<long long>(length > 0 ? position % length : 0));
    o->TextOutlined(10.0f, y, 0xFF000000u, colour, line);
    y += h;
  }
}

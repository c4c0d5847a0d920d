// Streamed voices: four streaming threads decode each playing voice's stream into two AL
// buffers that alternate on the voice's source, with loop points, seeks and position records.
#include "engine/audio/ogg/ogg_audio.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/ogg/ogg_channel.h"
#include "engine/core/memory_manager.h"
#include "engine/io/path_mapping.h"
#include "engine/platform/console.h"
#include "engine/platform/timing.h"

void OggLog(COggStreamThread* t, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  OggLocked lock(t);
  const size_t room = 2047 - (t->errorText.size() < 2047 ? t->errorText.size() : 2047);
  t->errorText.append(line, std::min(room, std::strlen(line)));
}

namespace ogg_detail {

constexpr int64_t kStepUs = 16000;
constexpr int32_t kStreamingThreads = 4;

int32_t SourceInt(uint32_t source, int32_t param) {
  int32_t v = 0;
  if (source != 0) alGetSourcei(source, param, &v);
  return v;
}

// A negative or NaN time plays from the start.
int64_t ToMs(double seconds) { return seconds > 0.0 ? static_cast<int64_t>(seconds * 1000.0) : 0; }

void UnqueueAll(uint32_t source) {
  const int32_t n = SourceInt(source, AL_BUFFERS_PROCESSED);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
  }
}

void ApplyLoopEnd(SOggChannel* ch, double seconds);
void ApplyLoopStart(SOggChannel* ch, double seconds) {
  if (ch->rate <= 0) return;
  double s = std::floor(ch->rate * seconds);
  if (!(s >= 0.0)) s = 0.0;
  const int64_t e = ch->loopEnd > 0 ? ch->loopEnd : ch->totalLength;
  int64_t start = s > static_cast<double>(INT64_MAX / 2) ? INT64_MAX / 2 : static_cast<int64_t>(s);
  if (start > e - 1) start = e - 1;
  if (e <= 1) start = 0;
  ch->loopStart = start;
}
void ApplyLoopEnd(SOggChannel* ch, double seconds) {
  if (ch->rate <= 0) return;
  double sf = std::floor(ch->rate * seconds);
  if (!(sf >= 0.0)) sf = 0.0;
  const int64_t s = sf > static_cast<double>(INT64_MAX / 2) ? INT64_MAX / 2 : static_cast<int64_t>(sf);
  const int64_t total = ch->totalLength;
  if (s == 0) {
    ch->loopEnd = total;
    return;
  }
  const int64_t lower = std::min(total, ch->loopStart + 1);
  ch->loopEnd = std::min(total, std::max(s, lower));
}

bool OpenStream(SOggChannel* ch, COggStreamThread* t) {
  cAudio_Sound* sound = ch->sound;
  std::memset(&ch->vf, 0, sizeof ch->vf);
  if (!sound) return false;
  if (sound->streamed) {
    std::FILE* f = sound->streamPath ? std::fopen(sound->streamPath->c_str(), "rb") : nullptr;
    if (!f) {
      OggLog(t, "Could not open Ogg file %s\n", sound->streamPath ? sound->streamPath->c_str() : sound->name.c_str());
      return false;
    }
    const int r = ov_open(f, &ch->vf, nullptr, 0);
    if (r < 0) {
      std::fclose(f);  // a failed open leaves the file to its opener
      OggLog(t, "ov_open returned %d -> %s\n", r, Ogg_ErrorName(r));
      return false;
    }
  } else {
    ch->memory = OggMemoryStream{sound->compressedData, sound->compressedSize, 0};
    const int r = sound->compressedData ? ov_open_callbacks(&ch->memory, &ch->vf, nullptr, 0, OggMemory_Callbacks())
                                        : OV_EFAULT;
    if (r < 0) {
      OggLog(t, "ov_open_callbacks returned %d -> %s\n", r, Ogg_ErrorName(r));
      return false;
    }
  }
  const vorbis_info* info = ov_info(&ch->vf, -1);
  // Only mono and stereo have a buffer format.
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
    OggLog(t, "Ogg stream %s is not mono or stereo\n", sound->name.c_str());
    ov_clear(&ch->vf);
    return false;
  }
  ch->decoderOpen = true;
  return true;
}

void CloseChannel(SOggChannel* ch, COggStreamThread* t) {
  if (!ch->decoderOpen) return;
  if (ch->source != 0) {
    alSourceStop(ch->source);
    UnqueueAll(ch->source);
    OggLocked lock(t);
    ch->records.clear();
  }
  ov_clear(&ch->vf);
  ch->decoderOpen = false;
  ch->state = kOggClosed;
  ch->playedBuffers = 0;
}

void EndChannel(SOggChannel* ch, COggStreamThread* t) {
  CloseChannel(ch, t);
  OggLocked lock(t);
  ch->active = false;
}

// Fills AL buffer i from its own block; the bytes produced.
int32_t FillBuffer(SOggChannel* ch, COggStreamThread* t, int32_t i, bool looping) {
  int64_t loopStart, loopEnd;
  {
    OggLocked lock(t);
    loopStart = ch->loopStart;
    loopEnd = ch->loopEnd > 0 ? ch->loopEnd : ch->totalLength;
  }
  const int32_t frameSize = 2 * ch->channels;
  uint8_t* block = ch->pcm + i * kOggBlockBytes;
  std::vector<OggPositionPair> list{{0, ch->decodedPosition}};
  int32_t bytes = 0;
  int64_t current = ov_pcm_tell(&ch->vf);
  bool failed = false;
  while (bytes < kOggBlockBytes) {
    const bool inRegion = loopStart <= current && current < loopEnd;
    int32_t request = kOggBlockBytes - bytes;
    if (looping && inRegion) {
      const int64_t frames = std::min<int64_t>(request / frameSize, loopEnd - current);
      request = static_cast<int32_t>(frames * frameSize);
    }
    if (request <= 0) break;
    int section = 0;
    const long n = ov_read(&ch->vf, reinterpret_cast<char*>(block + bytes), request, &section);
    if (n < 0) {
      OggLog(t, "ov_read returned %ld -> %s\n", n, Ogg_ErrorName(n));
      failed = true;
      break;
    }
    if (n == 0) {
      if (!looping || !inRegion) break;
      const int r = ov_pcm_seek(&ch->vf, loopStart);
      if (r != 0) {
        OggLog(t, "ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
        break;
      }
      list.push_back({bytes / frameSize, ov_pcm_tell(&ch->vf)});
    } else {
      bytes += static_cast<int32_t>(n);
      const int64_t now = ov_pcm_tell(&ch->vf);
      if (looping && current < loopEnd && now >= loopEnd) {
        const int r = ov_pcm_seek(&ch->vf, loopStart);
        if (r != 0) {
          OggLog(t, "ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorName(r));
          break;
        }
        list.push_back({bytes / frameSize, ov_pcm_tell(&ch->vf)});
      }
    }
    current = ov_pcm_tell(&ch->vf);
  }
  if (failed) bytes = 0;  // a decoder error discards the block
  bytes -= bytes % frameSize;
  if (bytes > 0) {
    OggLocked lock(t);
    alBufferData(ch->buffers[i], ch->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, bytes, ch->rate);
    ch->decodedPosition = ov_pcm_tell(&ch->vf);
    ch->records.push_back(std::move(list));
  }
  return bytes;
}

// Fills both buffers from the decoder's position and plays them; false when nothing came.
bool FillAndPlay(SOggChannel* ch, COggStreamThread* t, bool looping) {
  if (FillBuffer(ch, t, 0, looping) <= 0) return false;
  const int32_t second = FillBuffer(ch, t, 1, looping);
  alSourceQueueBuffers(ch->source, second > 0 ? 2 : 1, ch->buffers);
  alSetPlayListenerMask(ch->listenerMask);
  alSourcePlay(ch->source);
  return true;
}

void StartPlayback(SOggChannel* ch, COggStreamThread* t) {
  {
    OggLocked lock(t);
    ch->state = ch->loop ? kOggPlayingLooped : kOggPlayingOnce;
  }
  const vorbis_info* info = ov_info(&ch->vf, -1);
  ch->playedBuffers = 0;
  alSourcei(ch->source, AL_BUFFER, 0);
  if (const int32_t e = alGetError()) OggLog(t, "AL Error %x detaching buffer", e);
  alSourcei(ch->source, AL_LOOPING, 0);
  if (const int32_t e = alGetError()) OggLog(t, "AL Error %x set looping to false", e);
  if (ch->startOffsetMs > 0) {
    // From the end there is nothing to play (a raw seek to the end does not place the
    // decoder there: it goes on decoding from the last page).
    if (ch->startOffsetMs >= ov_time_total(&ch->vf, -1) || ov_time_seek(&ch->vf, ch->startOffsetMs) != 0) {
      EndChannel(ch, t);
      return;
    }
  }
  ch->decodedPosition = ov_pcm_tell(&ch->vf);
  {
    OggLocked lock(t);
    ch->channels = info->channels;
    ch->rate = static_cast<int32_t>(info->rate);
    ch->totalLength = ov_pcm_total(&ch->vf, -1);
    ch->loopStart = 0;
    ch->loopEnd = 0;
    ApplyLoopStart(ch, ch->loopStartSeconds);
    ApplyLoopEnd(ch, ch->loopEndSeconds);
  }
  if (!FillAndPlay(ch, t, ch->state == kOggPlayingLooped)) EndChannel(ch, t);
}

void Refill(SOggChannel* ch, COggStreamThread* t, bool looping) {
  const int32_t processed = SourceInt(ch->source, AL_BUFFERS_PROCESSED);
  for (int32_t k = 0; k < processed; ++k) {
    uint32_t b = 0;
    {
      OggLocked lock(t);
      alSourceUnqueueBuffers(ch->source, 1, &b);
      if (!ch->records.empty()) ch->records.pop_front();
      ++ch->playedBuffers;
    }
    const int32_t i = b == ch->buffers[1] ? 1 : 0;
    if (b == 0 || ch->state == kOggEnded) continue;
    if (FillBuffer(ch, t, i, looping) <= 0)
      ch->state = kOggEnded;
    else
      alSourceQueueBuffers(ch->source, 1, &ch->buffers[i]);
  }
  if (SourceInt(ch->source, AL_SOURCE_STATE) == AL_STOPPED) {
    if (ch->state == kOggEnded) {
      EndChannel(ch, t);
    } else if (SourceInt(ch->source, AL_BUFFERS_QUEUED) > 0) {
      alSetPlayListenerMask(ch->listenerMask);  // it ran dry before the refill: restart it
      alSourcePlay(ch->source);
    }
  }
}

void Seek(SOggChannel* ch, COggStreamThread* t) {
  const bool paused = SourceInt(ch->source, AL_SOURCE_STATE) == AL_PAUSED;
  alSourceStop(ch->source);
  {
    OggLocked lock(t);
    UnqueueAll(ch->source);
    ch->records.clear();
    ch->playedBuffers = 0;
  }
  ov_time_seek(&ch->vf, ch->seekMs);
  ch->decodedPosition = ov_pcm_tell(&ch->vf);
  if (ch->state == kOggEnded) {
    OggLocked lock(t);
    ch->state = ch->loop ? kOggPlayingLooped : kOggPlayingOnce;
  }
  if (!FillAndPlay(ch, t, ch->state == kOggPlayingLooped)) {
    EndChannel(ch, t);
    return;
  }
  alSourcei(ch->source, AL_SAMPLE_OFFSET, 0);
  if (paused) alSourcePause(ch->source);
}

void MakeChannel(SOggChannel* ch, uint32_t source, int32_t voice) {
  ch->source = source;
  ch->voiceIndex = voice;
  Audio_CheckALError("SOggChannel before alGenBuffers");
  alGenBuffers(2, ch->buffers);
  ch->buffersCreated = Audio_CheckALError("SOggChannel alGenBuffers") == AL_NO_ERROR;
  ch->pcm = static_cast<uint8_t*>(MemoryManager_Alloc(2 * kOggBlockBytes, __FILE__, __LINE__, true));
}

void FreeChannel(SOggChannel* ch) {
  if (ch->decoderOpen) ov_clear(&ch->vf);
  ch->decoderOpen = false;
  if (ch->buffersCreated) {
    if (ch->source != 0) alSourcei(ch->source, AL_BUFFER, 0);
    alDeleteBuffers(2, ch->buffers);
  }
  ch->buffersCreated = false;
  MemoryManager_Free(ch->pcm);
  ch->pcm = nullptr;
  ch->records.clear();
}

int StreamThreadMain(CThread* thread) {
  auto* t = static_cast<COggStreamThread*>(thread->m_pArg);
  COggAudio& ogg = COggAudio::Get();
  for (;;) {
    const int64_t begin = Timing_GetTimeUs();
    if (ogg.Step(t)) break;
    const int64_t wait = kStepUs - (Timing_GetTimeUs() - begin);
    if (wait > 0) Timing_SleepUs(wait, false);
  }
  return 0;
}

// The manager's table for the audio manager.
void OpsInit(int32_t threads, int32_t voices) { COggAudio::Get().Init(threads, voices); }
void OpsShutdown() { COggAudio::Get().Shutdown(); }
void OpsUpdate() { COggAudio::Get().Update(); }
int32_t OpsPlay(cAudio_Sound* sound, CNoise* voice, float) { return COggAudio::Get().PlaySound(sound, voice); }
void OpsStop(int32_t v) { COggAudio::Get().StopSound(v); }
void OpsPause(int32_t v) { COggAudio::Get().PauseSound(v); }
void OpsResume(int32_t v, CNoise* voice) { COggAudio::Get().ResumeSound(v, voice); }
void OpsLooping(int32_t v, bool loop) { COggAudio::Get().SetLooping(v, loop); }
void OpsPosition(int32_t v, double s) { COggAudio::Get().SetPosition(v, s); }
void OpsLoopStart(int32_t v, double s) { COggAudio::Get().SetLoopStart(v, s); }
void OpsLoopEnd(int32_t v, double s) { COggAudio::Get().SetLoopEnd(v, s); }
void OpsPrepare(cAudio_Sound* sound) { COggAudio::Get().PrepareSound(sound); }
uint32_t OpsDecompress(cAudio_Sound* sound) { return DecompressOgg(sound); }
double OpsTrack(CNoise* voice, cAudio_Sound* sound) { return COggAudio::Get().TrackPosition(voice, sound); }

OggManagerOps kOps = {OpsInit,  OpsShutdown, OpsUpdate,    false,       OpsPlay,     OpsStop,
                            OpsPause, OpsResume,   OpsLooping,   OpsPosition, OpsLoopStart, OpsLoopEnd,
                            OpsPrepare, OpsDecompress, OpsTrack};

}  // namespace ogg_detail

using namespace ogg_detail;

COggAudio& COggAudio::Get() {
  static COggAudio instance;
  return instance;
}

void COggAudio::Init(int32_t threads, int32_t voices) {
  Shutdown();
  threadCount_ = threads > 0 ? threads : kStreamingThreads;
  voices_ = voices > 0 ? voices : 0;
  for (int32_t i = 0; i < threadCount_; ++i) {
    auto t = std::make_unique<COggStreamThread>();
    t->firstVoice = i;
    threads_.push_back(std::move(t));
  }
}

// Thread t owns the channels of voices t, t + 4, ... below the voice count, so a count that
// is no multiple of 4 still gives every voice a channel.
bool COggAudio::StartThread(COggStreamThread* t) {
  if (t->started) return true;
  const int32_t first = t->firstVoice;
  const int32_t count = voices_ > first ? (voices_ - first + threadCount_ - 1) / threadCount_ : 0;
  for (int32_t c = 0; c < count; ++c) {
    auto ch = std::make_unique<SOggChannel>();
    const int32_t v = first + c * threadCount_;
    MakeChannel(ch.get(), Audio_SourceOfSlot(v), v);
    t->channels.push_back(std::move(ch));
  }
  t->commands.assign(t->channels.size(), 0);
  Mutex_Init(&t->lock, "OggMutex");
  t->lockMade = true;
  t->started = true;
  if (polling_) return true;
  t->thread.m_pArg = t;
  if (!Thread_Start(&t->thread, StreamThreadMain, t, "OggThread", 2)) {
    g_DebugConsole->Output("Error %d creating ogg thread, swapping to main thread polling\n",
                           static_cast<int>(t->thread.m_LastError));
    SetPolling(true);
    return true;
  }
  t->running = true;
  return true;
}

void COggAudio::FreeThread(COggStreamThread* t) {
  if (t->started) {
    {
      OggLocked lock(t);
      t->stopRequest = true;
    }
    if (t->running)
      Thread_Join(&t->thread);
    else
      Step(t);  // polling: close the channels here
    t->running = false;
  }
  for (auto& ch : t->channels) FreeChannel(ch.get());
  t->channels.clear();
  if (t->lockMade) Mutex_Destroy(&t->lock);
  t->lockMade = false;
  t->started = false;
}

void COggAudio::Shutdown() {
  for (auto& t : threads_) FreeThread(t.get());
  threads_.clear();
  for (size_t i = 0; i < syncGroups_.size(); ++i) DestroySyncGroup(static_cast<int32_t>(i));
  syncGroups_.clear();
}

COggStreamThread* COggAudio::GetThread(int32_t voice) {
  if (voice < 0 || voice >= voices_ || threads_.empty()) return nullptr;
  COggStreamThread* t = threads_[static_cast<size_t>(voice % threadCount_)].get();
  return StartThread(t) ? t : nullptr;
}

SOggChannel* COggAudio::GetChannel(int32_t voice) {
  if (voice < 0 || voice >= voices_ || threads_.empty()) return nullptr;
  COggStreamThread* t = threads_[static_cast<size_t>(voice % threadCount_)].get();
  const size_t index = static_cast<size_t>(voice / threadCount_);
  return t->started && index < t->channels.size() ? t->channels[index].get() : nullptr;
}

bool COggAudio::Step(COggStreamThread* t) {
  bool stop;
  {
    OggLocked lock(t);
    stop = t->stopRequest;
    for (size_t i = 0; i < t->channels.size(); ++i) {
      SOggChannel* ch = t->channels[i].get();
      t->commands[i] = ch->command;
      ch->command = 0;
      if (t->commands[i] & kOggPlay) ch->sound = ch->pendingSound;
      ch->seekMs = ToMs(ch->seekTime);
    }
  }
  if (stop) {
    for (auto& ch : t->channels) EndChannel(ch.get(), t);
    return true;
  }
  for (size_t i = 0; i < t->channels.size(); ++i) {
    SOggChannel* ch = t->channels[i].get();
    const uint8_t command = t->commands[i];
    if (ch->state == kOggOpened) StartPlayback(ch, t);
    if (command == 0 && ch->state == kOggClosed) continue;
    if ((command & kOggPlay) || command == kOggStop) {
      CloseChannel(ch, t);
      if (command == kOggStop) {
        OggLocked lock(t);
        ch->active = false;
      }
    }
    if (command & kOggPlay) {
      {
        OggLocked lock(t);  // SetLooping writes it too
        ch->loop = (command & kOggLoop) != 0;
      }
      ch->startOffsetMs = (command & kOggSeek) ? ch->seekMs : 0;
      ch->state = kOggOpening;
      if (OpenStream(ch, t)) {
        ch->state = kOggOpened;
        StartPlayback(ch, t);
      } else {
        ch->state = kOggClosed;
        OggLocked lock(t);
        ch->active = false;
      }
    } else if ((command & kOggSeek) && command != kOggStop && ch->decoderOpen) {
      Seek(ch, t);
    }
    if (ch->state != kOggClosed && ch->decoderOpen) Refill(ch, t, ch->state == kOggPlayingLooped);
  }
  return false;
}

int32_t COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice) {
  if (!sound || !voice) return -1;
  if (sound->streamed && !sound->streamPath) {
    g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->name.c_str());
    return -1;
  }
  const int32_t slot = voice->sourceSlot;
  COggStreamThread* t = GetThread(slot);
  SOggChannel* ch = GetChannel(slot);
  if (!t || !ch) return -1;
  const double offset = voice->startOffset == -1.0f ? sound->startPosition : voice->startOffset;
  {
    OggLocked lock(t);
    uint8_t command = kOggPlay;
    if (offset > 0.0) {  // NaN and negative offsets play from the start
      command |= kOggSeek;
      ch->seekTime = static_cast<float>(offset);
    }
    if (voice->loop) command |= kOggLoop;
    ch->command = command;
    ch->listenerMask = voice->listenerMask;
    ch->pendingSound = sound;
    ch->loopStartSeconds = voice->loopStart;
    ch->loopEndSeconds = voice->loopEnd;
    ch->active = true;
    ch->playedBuffers = 0;
  }
  alBufferName(ch->buffers[0], sound->name.c_str());
  alBufferName(ch->buffers[1], sound->name.c_str());
  return slot / threadCount_;
}

void COggAudio::StopSound(int32_t voice) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  OggLocked lock(t);
  ch->command = kOggStop;
}

void COggAudio::PauseSound(int32_t voice) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  const int32_t state = SourceInt(ch->source, AL_SOURCE_STATE);
  if (state == AL_PLAYING) {
    alSourcePause(ch->source);
  } else if (state != AL_PAUSED) {
    OggLocked lock(t);
    if (ch->command & kOggPlay) ch->command |= kOggPauseMark;
  }
}

void COggAudio::ResumeSound(int32_t voice, CNoise* voiceObject) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  const int32_t state = SourceInt(ch->source, AL_SOURCE_STATE);
  if (state == AL_PAUSED) {
    alSetPlayListenerMask(voiceObject ? voiceObject->listenerMask : ch->listenerMask.load());
    alSourcePlay(ch->source);
  } else if (state != AL_PLAYING) {
    OggLocked lock(t);
    if (ch->command & kOggPlay) ch->command &= static_cast<uint8_t>(~kOggPauseMark);
  }
}

void COggAudio::SetPosition(int32_t voice, double seconds) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  OggLocked lock(t);
  ch->seekTime = seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
  ch->command |= kOggSeek;
}

void COggAudio::SetLoopStart(int32_t voice, double seconds) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  OggLocked lock(t);
  ch->loopStartSeconds = seconds;
  ApplyLoopStart(ch, seconds);
}

void COggAudio::SetLoopEnd(int32_t voice, double seconds) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  OggLocked lock(t);
  ch->loopEndSeconds = seconds;
  ApplyLoopEnd(ch, seconds);
}

void COggAudio::SetLooping(int32_t voice, bool loop) {
  COggStreamThread* t = GetThread(voice);
  SOggChannel* ch = GetChannel(voice);
  if (!t || !ch) return;
  OggLocked lock(t);
  ch->loop = loop;
  int32_t expected = loop ? kOggPlayingOnce : kOggPlayingLooped;
  ch->state.compare_exchange_strong(expected, loop ? kOggPlayingLooped : kOggPlayingOnce);
}

void COggAudio::PrepareSound(cAudio_Sound* sound) {
  if (!sound) return;
  OggVorbis_File vf;
  std::memset(&vf, 0, sizeof vf);
  OggMemoryStream memory;
  if (sound->streamed) {
    if (!sound->streamPath) {
      char path[4096];
      path[0] = '\0';
      std::FILE* probe = nullptr;
      if (LoadSave_ResolveBundlePath(path, sizeof path, sound->name.c_str()) == 0 && path[0] != '\0')
        probe = std::fopen(path, "rb");
      if (!probe) {
        g_DebugConsole->Output("can't find file for %s at %s\n", sound->name.c_str(), path);
        return;
      }
      std::fclose(probe);
      sound->streamPath = std::string(path);
    }
    std::FILE* f = std::fopen(sound->streamPath->c_str(), "rb");
    if (!f) return;
    if (ov_open(f, &vf, nullptr, 0) < 0) {
      std::fclose(f);
      return;
    }
  } else {
    if (!sound->compressedData || sound->compressedSize == 0) return;
    memory = OggMemoryStream{sound->compressedData, sound->compressedSize, 0};
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, OggMemory_Callbacks()) < 0) return;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const int64_t samples = ov_pcm_total(&vf, -1);
  const int64_t ms = ov_time_total(&vf, -1);
  sound->length = ms > 0 ? static_cast<float>(ms) / 1000.0f : 0.0f;
  if (info) {
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
  }
  sound->lengthInSamples = samples > 0 ? samples : 0;
  ov_clear(&vf);
}

double COggAudio::TrackPosition(CNoise* voice, cAudio_Sound* sound) {
  if (!voice || !sound || sound->sampleRate <= 0) return 0.0;
  COggStreamThread* t = GetThread(voice->sourceSlot);
  SOggChannel* ch = GetChannel(voice->sourceSlot);
  if (!t || !ch) return 0.0;
  std::vector<OggPositionPair> list;
  int32_t s, p;
  {
    OggLocked lock(t);
    s = SourceInt(ch->source, AL_SAMPLE_OFFSET);
    p = SourceInt(ch->source, AL_BUFFERS_PROCESSED);
    if (ch->records.empty()) return 0.0;
    size_t k = static_cast<size_t>(p > 0 ? p : 0);
    if (k >= ch->records.size()) k = ch->records.size() - 1;
    list = ch->records[k];
  }
  OggPositionPair at{0, 0};
  for (const OggPositionPair& pair : list)
    if (pair.frame <= s) at = pair;
  return static_cast<double>(at.position + (s - at.frame)) / sound->sampleRate;
}

// Whether an active channel of any streaming thread still plays the sound.
bool COggAudio::ChannelsPlay(const cAudio_Sound* sound) {
  for (auto& owned : threads_) {
    COggStreamThread* t = owned.get();
    if (!t->started) continue;
    OggLocked lock(t);
    for (auto& ch : t->channels)
      if (ch->active && (ch->sound == sound || ch->pendingSound == sound)) return true;
  }
  return false;
}

void COggAudio::Update() {
  const std::vector<std::unique_ptr<CNoise>>& voices = Audio_Voices();
  for (size_t i = 0; i < threads_.size(); ++i) {
    COggStreamThread* t = threads_[i].get();
    if (!t->started) continue;
    {
      OggLocked lock(t);
      if (!t->errorText.empty()) {
        g_DebugConsole->Output("Error (thread index %d): %s", static_cast<int>(i), t->errorText.c_str());
        t->errorText.clear();
      }
      if (polling_ && !t->running) {
        const int64_t now = Timing_GetTimeUs();
        if (now - t->lastPoll > 15000) {
          t->lastPoll = now;
          Step(t);
        }
      }
    }
    for (auto& owned : t->channels) {
      SOggChannel* ch = owned.get();
      if (ch->voiceIndex < 0 || static_cast<size_t>(ch->voiceIndex) >= voices.size()) continue;
      CNoise* v = voices[static_cast<size_t>(ch->voiceIndex)].get();
      bool active;
      {
        OggLocked lock(t);
        active = ch->active;
      }
      if (v->active && v->ogg && !active) Audio_ReleaseVoice(v);
    }
  }
  // Streams marked for deletion go once no channel reads them any more.
  for (int32_t i = Audio_StreamSlotCount(); i-- > 0;) {
    const cAudio_Sound* stream = Audio_StreamSlot(i);
    if (stream && stream->destroyed && !ChannelsPlay(stream)) Audio_FreeRuntimeSound(kStreamBase + i);
  }
  UpdateSyncGroups();
}

void OggAudio_Install() { Audio_SetOggManager(&kOps); }

void COggAudio::SetPolling(bool polling) {
  polling_ = polling;
  kOps.polling = polling;  // the event phases then run the steps too
}

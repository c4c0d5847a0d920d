// The Ogg manager: streamed voices on four streaming threads, and the table the audio manager
// reaches it through.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "engine/audio/ogg/ogg_decode.h"
#include "engine/platform/mutex.h"
#include "engine/platform/thread.h"

struct cAudio_Sound;
struct CNoise;

// Command bits of a channel.
enum : uint8_t {
  kOggPlay = 0x01,
  kOggLoop = 0x02,
  kOggPauseMark = 0x04,
  kOggStop = 0x08,
  kOggSeek = 0x10,
};

// Channel states.
enum : int32_t {
  kOggClosed = 0,
  kOggOpening = 1,
  kOggOpened = 2,
  kOggPlayingOnce = 3,
  kOggPlayingLooped = 4,
  kOggEnded = 5,
};

constexpr int32_t kOggBlockBytes = 16384;

// {frame offset within a queued buffer, stream sample position at that offset}
struct OggPositionPair {
  int64_t frame;
  int64_t position;
};

// One streamed voice (or one sound of a sync group).
struct SOggChannel {
  OggVorbis_File vf{};
  bool decoderOpen = false;
  int32_t channels = 0;  // the stream's info, under the thread's lock
  int32_t rate = 0;
  uint8_t* pcm = nullptr;  // two blocks of kOggBlockBytes; AL buffer i plays block i
  uint32_t buffers[2] = {0, 0};
  bool buffersCreated = false;
  uint32_t source = 0;  // 0: none (sync-group channels)
  int32_t voiceIndex = -1;
  cAudio_Sound* sound = nullptr;
  cAudio_Sound* pendingSound = nullptr;
  OggMemoryStream memory;
  std::atomic<int32_t> state{kOggClosed};
  bool loop = false;
  int64_t startOffsetMs = 0;
  int64_t decodedPosition = 0;
  int64_t totalLength = 0;
  int64_t loopStart = 0, loopEnd = 0;
  std::deque<std::vector<OggPositionPair>> records;
  bool active = false;
  uint8_t command = 0;
  std::atomic<uint32_t> listenerMask{1};
  std::atomic<int32_t> playedBuffers{0};
  float seekTime = 0.0f;
  int64_t seekMs = 0;
  double loopStartSeconds = 0.0, loopEndSeconds = 0.0;  // the voice's, applied when playback starts
  // Sync groups.
  float previousGain = 1.0f;
  int64_t syncPosition = 0;
  int64_t syncLength = INT64_MAX;
  int32_t blocksDecoded = 0;

  SOggChannel() = default;
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;
};

struct COggStreamThread {
  int64_t lastPoll = 0;
  std::string errorText;  // at most 2047 characters
  bool stopRequest = false;
  bool started = false;
  bool running = false;  // a system thread runs the steps
  std::vector<uint8_t> commands;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t firstVoice = 0;
  Mutex lock{};
  bool lockMade = false;
  CThread thread;
};

// A sync group: compressed sounds decoded side by side and mixed into one 16-bit stream with a
// gain per sound, played on one AL source of the group's own by its "Ogg Sync Thread".
struct COggSyncGroup {
  COggStreamThread host;  // the lock ("OggMutex"), the error text, the thread and the stop request
  bool failed = false;
  bool accepting = true;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  std::vector<float> gains;  // each slot's sound gain, copied in by the game thread
  int32_t soundCount = 0;
  int32_t index = 0;
  int64_t position = 0;  // samples
  int32_t format = 0, rate = 0;
  int32_t command = 0;  // 1 stop, 2 play, 3 pause, 4 resume
  bool loop = false;
  int16_t* mix = nullptr;  // two blocks of kOggBlockBytes
  uint32_t buffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t current = 0;
  std::atomic<int32_t> restarts{0};
  int32_t activeCount = 0;
};

class COggAudio {
 public:
  static COggAudio& Get();

  void Init(int32_t threads, int32_t voices);
  void Shutdown();
  void Update();

  int32_t PlaySound(cAudio_Sound* sound, CNoise* voice);
  void StopSound(int32_t voice);
  void PauseSound(int32_t voice);
  void ResumeSound(int32_t voice, CNoise* voiceObject);
  void SetPosition(int32_t voice, double seconds);
  void SetLoopStart(int32_t voice, double seconds);
  void SetLoopEnd(int32_t voice, double seconds);
  void SetLooping(int32_t voice, bool loop);
  void PrepareSound(cAudio_Sound* sound);
  double TrackPosition(CNoise* voice, cAudio_Sound* sound);

  // The channel of a voice slot (null while its thread has not started or past its channels)
  // and its thread (started if needed; null when the slot has none).
  SOggChannel* GetChannel(int32_t voice);
  COggStreamThread* GetThread(int32_t voice);

  // Runs every step on the game thread from Update instead of on the streaming threads.
  void SetPolling(bool polling);
  bool Polling() const { return polling_; }
  int32_t VoiceCount() const { return voices_; }

  // One step of a streaming thread; true once it was told to stop.
  bool Step(COggStreamThread* t);

  // Sync groups (ogg_sync.cpp); ids are slots of the group list.
  int32_t CreateSyncGroup(bool loop);
  int32_t AddToSyncGroup(cAudio_Sound* sound, int32_t group);  // the sound's slot, -1 refused
  void PlaySyncGroup(int32_t group);
  void StopSyncGroup(int32_t group);
  void PauseSyncGroup(int32_t group);
  void ResumeSyncGroup(int32_t group);
  bool SyncGroupIsPlaying(int32_t group);
  bool SyncGroupIsPaused(int32_t group);
  double GetSyncGroupPosition(int32_t group);
  void DestroySyncGroup(int32_t group);
  void SetDebugSyncGroup(int32_t group) { debugGroup_ = group; }
  void DrawDebug();
  COggSyncGroup* SyncGroup(int32_t group);
  // One cycle of a sync group's thread; true once it should end.
  bool SyncStep(COggSyncGroup* g);

 private:
  bool StartThread(COggStreamThread* t);
  void FreeThread(COggStreamThread* t);
  void StartSyncGroup(COggSyncGroup* g);
  void FreeSyncGroup(COggSyncGroup* g);
  int32_t SyncState(COggSyncGroup* g);
  void UpdateSyncGroups();
  bool ChannelsPlay(const cAudio_Sound* sound);

  int32_t threadCount_ = 4;
  int32_t voices_ = 0;
  bool polling_ = false;
  std::vector<std::unique_ptr<COggStreamThread>> threads_;
  std::vector<std::unique_ptr<COggSyncGroup>> syncGroups_;  // room grows by 8
  int32_t debugGroup_ = -1;
};

// Installs the Ogg manager behind the audio manager's table.
void OggAudio_Install();

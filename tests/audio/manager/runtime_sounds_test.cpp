// Run-time sounds on the null device the test pumps: buffer sounds over script buffers, play
// queues and their playback events, streams found by name, and recorders over a fake capture
// device, with the recorder pass of the tick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/manager/runtime_sounds.h"
#include "engine/audio/manager/sound_controls.h"
#include "engine/audio/sdl/sdl_capture.h"
#include "engine/core/error.h"
#include "engine/io/async_requests.h"
#include "engine/io/directories.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "tests/audio/ogg/ogg_fixture.h"

namespace {

std::string RaisedBy(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "?";
  }
  return "";
}

double MapReal(int32_t map, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->FindEntry(&k) : nullptr;
  RValueDestroy(&k);
  return e ? e->value.val : -12345.0;
}

struct Event {
  int32_t subtype;
  double queue, buffer, shutdown;  // playback
  double recorder, length;         // recording
  int32_t bufferSize = -1;         // the recorded buffer as the event saw it
  int16_t firstSample = 0;
};

void RecordEvent(int32_t subtype, void* user) {
  Event e{subtype,
          MapReal(g_AsyncLoad, "queue_id"),
          MapReal(g_AsyncLoad, "buffer_id"),
          MapReal(g_AsyncLoad, "queue_shutdown"),
          MapReal(g_AsyncLoad, "channel_index"),
          MapReal(g_AsyncLoad, "data_len")};
  if (subtype == 73)
    if (IBuffer* b = Buffer_Get(static_cast<int32_t>(e.buffer))) {
      e.bufferSize = b->usedSize;
      std::memcpy(&e.firstSample, b->data, 2);
    }
  static_cast<std::vector<Event>*>(user)->push_back(e);
}

std::vector<Event> TakeEvents() {
  std::vector<Event> events;
  const AsyncEventDispatcher recorder{RecordEvent, &events};
  HttpRequests_Process(&recorder);
  return events;
}

class RuntimeSoundTest : public OggTest {
 protected:
  void SetUp() override {
    OggTest::SetUp();
    Buffer_FreeTable();
    HttpRequests_DropAll();
  }
  void TearDown() override {
    OggTest::TearDown();
    HttpRequests_DropAll();
    Buffer_FreeTable();
  }
  // A fixed buffer of n bytes, all used, each byte its index.
  static int32_t Filled(int32_t n, int32_t type = buffer_fixed) {
    const int32_t b = Buffer_Create(n, type, 1);
    IBuffer* buffer = Buffer_Get(b);
    for (int32_t i = 0; i < n; ++i) buffer->data[i] = static_cast<uint8_t>(i);
    buffer->MarkUsed(n);
    return b;
  }
  static int32_t Frequency(int32_t sound) {
    int32_t f = 0;
    alGetBufferi(static_cast<uint32_t>(Audio_GetSound(sound)->alBuffer), AL_FREQUENCY, &f);
    return f;
  }
  std::string LastLine() const { return debug.lines().empty() ? "" : debug.lines().back(); }
  ConsoleCapture debug{&g_DebugConsole};
};

TEST_F(RuntimeSoundTest, ABufferSoundPlaysTheBufferInPlaceAndHoldsItUntilFreed) {
  const int32_t b = Filled(176400);  // 16-bit stereo, one second at 44100 Hz
  const int32_t snd = Audio_CreateBufferSound(b, 4, 44100, 0, 0, 1);
  ASSERT_EQ(snd, kBufferSoundBase);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(snd), 1.0f);
  EXPECT_EQ(Audio_GetSound(snd)->channels, 2);
  EXPECT_EQ(Buffer_Get(b)->userCount, 1);
  const int32_t voice = Play(snd);
  ASSERT_GT(voice, 0);
  Pump(1);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  EXPECT_EQ(Audio_FreeBufferSound(snd), 1);
  EXPECT_FALSE(Audio_IsPlaying(voice)) << "its voices stop with it";
  EXPECT_EQ(Buffer_Get(b)->userCount, 0);
  EXPECT_EQ(Audio_FreeBufferSound(snd), 0);
  EXPECT_EQ(Audio_FreeBufferSound(5), 0) << "an asset is no buffer sound";
}

TEST_F(RuntimeSoundTest, BufferSoundArgumentsAreCheckedBeforeAnythingIsMade) {
  const int32_t fixed = Filled(400);
  const int32_t grow = Filled(400, buffer_grow);
  const int32_t empty = Buffer_Create(16, buffer_fixed, 1);
  struct Case {
    int32_t buffer, format, rate, offset, length, channels;
    int32_t id;          // -1 refused; otherwise the sound's rate
    const char* raised;  // the script error, or ""
    const char* line;    // the debug line, or ""
  };
  const Case cases[] = {
      {fixed, 2, 8000, 0, 0, 0, -1, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", ""},
      {fixed, 4, 8000, 0, 0, 3, -1, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", ""},
      {99, 4, 8000, 0, 0, 0, -1, "", "audio_create_buffer_sound: Invalid buffer id: 99\n"},
      {grow, 1, 8000, 0, 0, 0, -1, "", "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
      {empty, 1, 8000, 0, 0, 0, -1, "", "audio_create_buffer_sound: not queueing data, buffer 2 is empty\n"},
      {fixed, 1, 8000, 300, 200, 0, -1, "",
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 300 length 200\n"},
      // The end is computed in 64 bits: a sum past INT32_MAX does not wrap into range.
      {fixed, 1, 8000, 2147483600, 100, 0, -1, "",
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483600 length 100\n"},
      {fixed, 1, 8000, 0, -4, 0, -1, "", "audio_create_buffer_sound: invalid length -4\n"},
      {fixed, 4, 8000, 0, 3, 0, -1, "",
       "audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n"},
      {fixed, 1, 100, -50, 0, 0, 8000, "", ""},   // rate raised, offset 0
      {fixed, 4, 96000, 0, 0, 2, 48000, "", ""},  // rate lowered; 3D plays mono
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.raised) + c.line);
    int32_t id = -2;
    EXPECT_EQ(RaisedBy([&] { id = Audio_CreateBufferSound(c.buffer, c.format, c.rate, c.offset, c.length, c.channels); }),
              c.raised);
    if (*c.raised) continue;
    if (c.id < 0) {
      EXPECT_EQ(id, -1);
      EXPECT_EQ(LastLine(), c.line);
      continue;
    }
    ASSERT_GE(id, kBufferSoundBase);
    EXPECT_EQ(Frequency(id), c.id);
    EXPECT_EQ(Audio_GetSound(id)->channels, 1);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  }
  EXPECT_EQ(Buffer_Get(fixed)->userCount, 0) << "no refused call kept a use";
}

TEST_F(RuntimeSoundTest, QueuedBuffersComeBackOneEventEachAndTheRestAtTheQueuesEnd) {
  const int32_t q = Audio_CreatePlayQueue(4, 500, 0);
  ASSERT_EQ(q, kPlayQueueBase);
  EXPECT_EQ(LastLine(), "create queue 200000\n");
  EXPECT_EQ(Audio_GetSound(q)->sampleRate, 1000);
  // Three buffers of 400 samples at 8000 Hz: 0.05 s each.
  const int32_t buffers[3] = {Filled(800), Filled(800), Filled(800)};
  int32_t voice = -1;
  for (int32_t b : buffers) {
    const int32_t v = Audio_QueueBufferSound(q, b, 0, 0);
    ASSERT_GT(v, 0);
    EXPECT_TRUE(voice == -1 || v == voice) << "one voice plays the queue";
    voice = v;
    EXPECT_EQ(Buffer_Get(b)->userCount, 1);
  }
  EXPECT_EQ(Frequency(kBufferSoundBase), 8000) << "the queue's 1000 Hz is raised to 8000 for its buffers";
  EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase), 0) << "a queued buffer is still being read";
  EXPECT_EQ(LastLine(), "audio_free_buffer_sound: sound 100000 is queued on a play queue\n");
  EXPECT_EQ(Buffer_Get(buffers[0])->userCount, 1);
  EXPECT_EQ(RaisedBy([&] { Audio_CreatePlayQueue(4, 8000, 5); }),
            "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
  EXPECT_EQ(RaisedBy([&] { Audio_CreatePlayQueue(3, 8000, 0); }),
            "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
  EXPECT_EQ(Audio_QueueBufferSound(q + 7, buffers[0], 0, 0), -1);
  EXPECT_EQ(LastLine(), "audio_queue_buffer_sound: Invalid queue id: 200007\n");

  SoundPlayRequest r;
  r.soundId = q;
  EXPECT_EQ(r.Play(), voice + 1) << "playing the queue starts its voice under a new id";
  int32_t processed = 0;
  for (int i = 0; i < 20 && processed < 2; ++i) {
    Pump(1);
    alGetSourcei(VoiceOfId(voice + 1)->Source(), AL_BUFFERS_PROCESSED, &processed);
  }
  ASSERT_GE(processed, 1);
  ASSERT_LT(processed, 3) << "the test needs a buffer still playing";
  Audio_Tick();
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(static_cast<int32_t>(events.size()), processed);
  for (int32_t i = 0; i < processed; ++i) {
    EXPECT_EQ(events[i].subtype, 74);
    EXPECT_EQ(events[i].queue, q);
    EXPECT_EQ(events[i].buffer, buffers[i]);
    EXPECT_EQ(events[i].shutdown, 0);
    EXPECT_EQ(Buffer_Get(buffers[i])->userCount, 0) << "given back with its buffer sound";
  }
  EXPECT_EQ(Audio_FreePlayQueue(q), 1);
  events = TakeEvents();
  ASSERT_EQ(static_cast<int32_t>(events.size()), 3 - processed);
  for (const Event& e : events) EXPECT_EQ(e.shutdown, 1);
  EXPECT_EQ(events.back().buffer, buffers[2]);
  for (int32_t b : buffers) EXPECT_EQ(Buffer_Get(b)->userCount, 0);
  EXPECT_EQ(Audio_FreePlayQueue(q), 0);
  for (const auto& v : Audio_Voices()) EXPECT_FALSE(v->active);
}

TEST_F(RuntimeSoundTest, AQueueWhoseVoiceWentToAnotherSoundTakesANewOne) {
  MakeAssets({{4800}});
  const int32_t q = Audio_CreatePlayQueue(1, 8000, 0);
  const int32_t b = Filled(80);
  const int32_t first = Audio_QueueBufferSound(q, b, 0, 0);
  CNoise* v = VoiceOfId(first);
  ASSERT_NE(v, nullptr);
  // The queue drains and its voice is handed to an asset.
  Audio_StopVoice(v, true);
  TakeEvents();
  EXPECT_EQ(Buffer_Get(b)->userCount, 0);
  ASSERT_GT(Play(0), 0);
  ASSERT_EQ(v->sound, 0) << "the allocator reused the queue's old voice";
  const int32_t again = Audio_QueueBufferSound(q, b, 0, 0);
  ASSERT_GT(again, 0);
  EXPECT_NE(VoiceOfId(again), v) << "the asset's voice is left alone";
  EXPECT_EQ(v->sound, 0);
}

TEST_F(RuntimeSoundTest, StreamsPreferTheSaveAreaAndGoOnceNothingPlaysThem) {
  char tmpl[] = "/tmp/vn_streams_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl, work = root + "/work/", save = root + "/save/";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(save);
  const std::string src = std::string(VN_SOURCE_DIR) + "/tests/audio/ogg/fixtures/";
  std::filesystem::copy_file(src + "stereo.ogg", save + "music.ogg");
  std::filesystem::copy_file(src + "mono.ogg", work + "music.ogg");
  std::filesystem::copy_file(src + "mono.ogg", work + "bundled.ogg");
  Directories_Clear();
  Directories_Use(root.c_str(), work.c_str(), work.c_str(), save.c_str());

  const int32_t both = Audio_CreateStream("music.ogg");
  ASSERT_EQ(both, kStreamBase);
  EXPECT_EQ(*Audio_GetSound(both)->streamPath, save + "music.ogg");
  const int32_t bundled = Audio_CreateStream("bundled.ogg");
  EXPECT_EQ(*Audio_GetSound(bundled)->streamPath, work + "bundled.ogg");
  EXPECT_EQ(Audio_CreateStream("none.ogg"), -1);
  EXPECT_EQ(LastLine(), "audio_create_stream : could not file file 'none.ogg'\n");

  const int32_t voice = Play(both);
  ASSERT_GT(voice, 0);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_TRUE(Audio_IsPlaying(voice));
  const SOggChannel* channel = COggAudio::Get().GetChannel(VoiceOfId(voice)->sourceSlot);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->channels, 2) << "the save area's stereo file plays, not the bundle's mono one";

  EXPECT_EQ(Audio_DestroyStream(both), 1);
  EXPECT_EQ(Audio_GetSound(both), nullptr);
  EXPECT_EQ(Audio_DestroyStream(both), -1);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_EQ(LastLine(), "audio_destroy_stream : Invalid stream id: 12\n");
  for (int i = 0; i < 8 && Audio_SlotHoldsSound(both); ++i) Frame();
  EXPECT_FALSE(Audio_SlotHoldsSound(both)) << "deleted once its channel ended";
  Directories_Clear();
  std::filesystem::remove_all(root);
}

TEST_F(RuntimeSoundTest, SyncGroupsTakeLoadedCompressedSoundsOnly) {
  MakeOggAssets({"mono.ogg", "mono.ogg"});
  Audio_GetSound(1)->audioGroup = 3;  // a group that is not loaded
  const int32_t b = Filled(800);
  const int32_t plain = Audio_CreateBufferSound(b, 4, 8000, 0, 0, 0);
  const int32_t group = Audio_CreateSyncGroup(false);
  ASSERT_GE(group, 0);
  struct Case {
    int32_t sound;
    const char* line;
  };
  const Case refused[] = {
      {77, "Error: no sound exists for soundid 77\n"},
      {plain, "Error: cannot play uncompressed sounds in a sync group\n"},
      {1, "mono.ogg: Audio Group 3 is not loaded\n"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Audio_PlayInSyncGroup(group, c.sound), -1) << c.line;
    EXPECT_EQ(LastLine(), c.line);
  }
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0) << "the group's first slot";
  Audio_StartSyncGroup(group);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
  EXPECT_GT(Audio_SyncGroupPosition(group), 0.0);
  Audio_PauseSyncGroup(group);
  Frame();
  EXPECT_TRUE(Audio_SyncGroupIsPaused(group));
  Audio_ResumeSyncGroup(group);
  Frame();
  EXPECT_FALSE(Audio_SyncGroupIsPaused(group));
  Audio_StopSyncGroup(group);
  Frame();
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
  Audio_DestroySyncGroup(group);
  Audio_FreeBufferSound(plain);
}

// A microphone that has whatever the test gives it.
struct FakeCapture : AudioDevice {
  static inline std::vector<int16_t> pending;
  static inline int32_t opened = 0, closed = 0;
  FakeCapture() { ++opened; }
  ~FakeCapture() override { ++closed; }
  int32_t CapturedSamples() override { return static_cast<int32_t>(pending.size()); }
  int32_t ReadCapture(void* destination, int32_t samples) override {
    const int32_t n = std::min(samples, CapturedSamples());
    std::memcpy(destination, pending.data(), static_cast<size_t>(n) * 2);
    pending.erase(pending.begin(), pending.begin() + n);
    return n * 2;
  }
};
const char* FakeNames() { return "mic one\0mic two\0"; }
ALCdevice_struct* FakeOpen(const char* name) {
  return std::strcmp(name, "mic two") == 0 ? nullptr : new FakeCapture();
}
const AudioCaptureOps kFakeCapture{FakeNames, FakeOpen};

TEST_F(RuntimeSoundTest, RecordersDeliverMoreThanATenthOfASecondAsBuffersDeletedAfterTheEvent) {
  Audio_SetCaptureOps(&kFakeCapture);
  FakeCapture::opened = FakeCapture::closed = 0;
  FakeCapture::pending.clear();
  EXPECT_EQ(Audio_GetRecorderCount(), 2);
  const int32_t info = Audio_GetRecorderInfo(0);
  ASSERT_GE(info, 0);
  EXPECT_EQ(MapReal(info, "sample_rate"), 16000);
  EXPECT_EQ(MapReal(info, "data_format"), 4);
  DsMap_DestroyIndex(info);
  EXPECT_EQ(Audio_GetRecorderInfo(2), -1);
  EXPECT_EQ(LastLine(), "audio_get_recorder_info: device 2 no longer attached\n");
  EXPECT_EQ(Audio_GetRecorderInfo(3), -1);
  EXPECT_EQ(LastLine(), "audio_get_recorder_info: device 3 not available\n");
  EXPECT_EQ(Audio_StartRecording(1), -1);
  EXPECT_EQ(LastLine(), "audio_start_recording : Unable to open recording device 'mic two'\n");
  EXPECT_EQ(Audio_StartRecording(-1), -1);
  EXPECT_EQ(LastLine(), "audio_start_recording: device -1 out of range\n");

  const int32_t rec = Audio_StartRecording(0);
  ASSERT_EQ(rec, 0);
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_EQ(LastLine(), "audio_start_recording: device 0 already recording\n");

  FakeCapture::pending.assign(1600, 7);  // exactly a tenth: nothing yet
  Audio_Tick();
  EXPECT_TRUE(TakeEvents().empty());
  FakeCapture::pending.push_back(9);
  int32_t slots = 0;
  const int32_t buffersBefore = Buffer_CountInUse(nullptr, &slots);
  Audio_Tick();
  EXPECT_EQ(Buffer_CountInUse(nullptr, &slots), buffersBefore + 1);
  const std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 73);
  EXPECT_EQ(events[0].recorder, rec);
  EXPECT_EQ(events[0].length, 3202);
  EXPECT_EQ(events[0].bufferSize, 3202);
  EXPECT_EQ(events[0].firstSample, 7);
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events[0].buffer)), nullptr) << "deleted after its event";
  EXPECT_EQ(Buffer_CountInUse(nullptr, &slots), buffersBefore);
  EXPECT_TRUE(FakeCapture::pending.empty());

  EXPECT_EQ(Audio_StopRecording(rec), 0);
  EXPECT_EQ(FakeCapture::closed, 1);
  EXPECT_EQ(Audio_StopRecording(rec), -1);
  EXPECT_EQ(LastLine(), "audio_stop_recording : recorder 0 is not currently recording\n");
  ASSERT_EQ(Audio_StartRecording(0), 0) << "the slot is taken again";
  Audio_Shutdown();  // stops it
  EXPECT_EQ(FakeCapture::closed, 2);
  Audio_SetCaptureOps(nullptr);
  Audio_Init();  // for the fixture's own shutdown
}

}  // namespace

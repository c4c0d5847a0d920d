// A recorder over SDL's disk driver, whose microphone reads a file: the samples reach the
// recording event as 16-bit mono in a buffer that is gone after the event.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/manager/runtime_sounds.h"
#include "engine/io/async_requests.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "tests/audio/manager/manager_fixture.h"

namespace {

struct Delivered {
  int32_t buffer = -1;
  int32_t bytes = 0;
  std::vector<int16_t> samples;
};

double MapReal(int32_t map, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->FindEntry(&k) : nullptr;
  RValueDestroy(&k);
  return e ? e->value.val : -1.0;
}

void Record(int32_t subtype, void* user) {
  if (subtype != 73) return;
  Delivered d;
  d.buffer = static_cast<int32_t>(MapReal(g_AsyncLoad, "buffer_id"));
  d.bytes = static_cast<int32_t>(MapReal(g_AsyncLoad, "data_len"));
  if (IBuffer* b = Buffer_Get(d.buffer)) {
    d.samples.resize(static_cast<size_t>(b->usedSize / 2));
    std::memcpy(d.samples.data(), b->data, d.samples.size() * 2);
  }
  static_cast<std::vector<Delivered>*>(user)->push_back(d);
}

class DiskRecording : public ManagerTest {
 protected:
  void SetUp() override {
    in_ = ::testing::TempDir() + "vn_record_in_" + std::to_string(getpid()) + ".raw";
    std::vector<float> floats(32000);
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = (i % 4) * 0.25f - 0.5f;  // -0.5 -0.25 0 0.25
    std::ofstream(in_, std::ios::binary)
        .write(reinterpret_cast<const char*>(floats.data()), static_cast<std::streamsize>(floats.size() * 4));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", in_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ManagerTest::SetUp();
    Buffer_FreeTable();
    HttpRequests_DropAll();
  }
  void TearDown() override {
    ManagerTest::TearDown();
    HttpRequests_DropAll();
    Buffer_FreeTable();
    unsetenv("SDL_AUDIODRIVER");
    std::remove(in_.c_str());
  }
  std::string in_;
};

TEST_F(DiskRecording, TheFilesSamplesArriveAsSixteenBitMonoAndTheBufferGoesAfterTheEvent) {
  ASSERT_GE(Audio_GetRecorderCount(), 1) << "the disk driver offers a capture device";
  const int32_t rec = Audio_StartRecording(0);
  ASSERT_EQ(rec, 0);
  std::vector<Delivered> events;
  const AsyncEventDispatcher recorder{Record, &events};
  for (int i = 0; i < 300 && events.empty(); ++i) {
    SDL_Delay(10);
    Audio_Tick();
    HttpRequests_Process(&recorder);
  }
  ASSERT_FALSE(events.empty());
  const Delivered& d = events[0];
  EXPECT_GT(d.bytes, 3200) << "more than a tenth of a second at 16000 Hz";
  EXPECT_EQ(static_cast<int32_t>(d.samples.size()) * 2, d.bytes);
  EXPECT_EQ(Buffer_Get(d.buffer), nullptr);
  // The file's pattern, x 32767, in order (a packet boundary may drop a sample).
  const int16_t pattern[4] = {-16383, -8191, 0, 8191};
  int matched = 0;
  for (size_t i = 1; i < d.samples.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (d.samples[i - 1] == pattern[k] && d.samples[i] == pattern[(k + 1) % 4]) ++matched;
  EXPECT_GT(matched, static_cast<int>(d.samples.size()) * 9 / 10);
  EXPECT_EQ(Audio_StopRecording(rec), 0);
}

}  // namespace

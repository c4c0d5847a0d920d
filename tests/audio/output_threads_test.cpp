// The audio layer on its device threads: the fallback to the null device, closing, and a lost output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/al/al.h"
#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/device/audio_device.h"
#include "engine/audio/effects/output_format.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/null/null_device.h"
#include "engine/audio/sdl/sdl_output.h"
#include "engine/platform/console.h"

namespace {

class LineConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(m);
    lines.emplace_back(text);
    return nullptr;
  }
  int Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
  std::mutex m;
  std::vector<std::string> lines;
};

const char kFallback[] = "Could not initialize audio output device.  Falling back to use dummy output.\n";

class AudioLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DebugConsole;
    g_DebugConsole = &console_;
    AudioBusManager::Create();
    Mixer_SetLastMixTime(0);
    Audio_SetTickTime(0);
  }
  void TearDown() override {
    ShutdownAudioLayer();
    AudioBusManager::Destroy();
    g_DebugConsole = saved_;
    unsetenv("SDL_AUDIODRIVER");
  }
  // A 2D source over 200 ms of a constant, playing.
  uint32_t PlayShortSound() {
    samples_.assign(9600, 4000);
    uint32_t buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples_.data(), static_cast<int32_t>(samples_.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_2D, 1);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcePlay(source);
    return source;
  }
  static int32_t State(uint32_t source) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }
  // Milliseconds until the source stops, or -1 after 3 s.
  static int WaitStopped(uint32_t source) {
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
      if (State(source) == AL_STOPPED)
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  tagIConsole* saved_ = nullptr;
  LineConsole console_;
  std::vector<int16_t> samples_;
};

TEST_F(AudioLayerTest, WithoutAnOutputTheNullDeviceRunsTheSources) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(InitAudioLayer());
  EXPECT_EQ(console_.Count(kFallback), 1);
  ASSERT_NE(dynamic_cast<ALCdevice_null*>(AudioLayer_Device()), nullptr);
  EXPECT_FALSE(InitAudioLayer()) << "a second start changes nothing";
  EXPECT_EQ(console_.Count(kFallback), 1);

  const uint32_t source = PlayShortSound();
  EXPECT_EQ(State(source), AL_PLAYING);
  const int ms = WaitStopped(source);
  EXPECT_GE(ms, 120) << "stopped long before its 200 ms";
  EXPECT_LE(ms, 1500) << "never stopped or far too late";

  AudioDevice* device = AudioLayer_Device();
  ASSERT_TRUE(device->m_Thread.m_bRunning.load());
  ShutdownAudioLayer();  // closes the device: returns only after the thread has ended
  EXPECT_EQ(AudioLayer_Device(), nullptr);
  EXPECT_TRUE(InitAudioLayer()) << "the layer opens again after a shut-down";
}

TEST_F(AudioLayerTest, CloseAudioDeviceJoinsTheNullThread) {
  auto* device = new ALCdevice_null();
  device->Open(nullptr);
  device->StartThread();
  CThread* thread = &device->m_Thread;
  ASSERT_NE(thread->m_hThread, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(thread->m_bRunning.load());
  // The thread must have left its loop before the record goes; the sanitizers catch a use after free.
  EXPECT_TRUE(CloseAudioDevice(device));
}

TEST_F(AudioLayerTest, ARemovedOutputMovesToTheNullDeviceAndSourcesStillEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(InitAudioLayer());
  EXPECT_EQ(console_.Count(kFallback), 0);
  auto* sdl = dynamic_cast<ALCdevice_sdl*>(AudioLayer_Device());
  ASSERT_NE(sdl, nullptr);
  const int32_t format = sdl->m_Format;
  const uint32_t source = PlayShortSound();
  AudioLayer_OnDeviceRemoved(sdl->m_DeviceId + 1, false);  // someone else's device
  AudioLayer_OnDeviceRemoved(sdl->m_DeviceId, true);       // a capture device with the same id
  EXPECT_EQ(AudioLayer_Device(), sdl);
  AudioLayer_OnDeviceRemoved(sdl->m_DeviceId, false);
  auto* null = dynamic_cast<ALCdevice_null*>(AudioLayer_Device());
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->m_Format, format);
  EXPECT_EQ(alcGetCurrentContext()->m_pDevice, null);
  EXPECT_EQ(console_.Count("Audio output device lost (device removed).  Continuing on dummy output.\n"), 1);
  EXPECT_GE(WaitStopped(source), 0) << "the source froze with the lost device";
}

}  // namespace

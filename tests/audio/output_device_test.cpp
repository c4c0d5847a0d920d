// Output devices: the format table, SDL's channel order, the null device pumped by hand and SDL's disk driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/null/null_device.h"
#include "engine/audio/sdl/sdl_output.h"
#include "tests/audio/mixer_fixture.h"

TEST(SdlDeviceFormat, FollowsTheWidthAndChannelTable) {
  struct Case {
    bool isFloat;
    int32_t bits, channels, format;
  };
  const Case cases[] = {
      {true, 32, 8, AL_FORMAT_71CHN32},        {true, 32, 7, AL_FORMAT_61CHN32},
      {true, 32, 6, AL_FORMAT_51CHN32},        {true, 32, 4, AL_FORMAT_QUAD32},
      {true, 32, 2, AL_FORMAT_STEREO_FLOAT32}, {true, 32, 1, AL_FORMAT_MONO_FLOAT32},
      {false, 16, 2, AL_FORMAT_STEREO16},      {false, 16, 8, AL_FORMAT_71CHN16},
      {false, 16, 1, AL_FORMAT_MONO16},        {false, 16, 3, AL_FORMAT_MONO16},  // odd counts are mono
      {true, 32, 5, AL_FORMAT_MONO_FLOAT32},   {false, 8, 2, AL_FORMAT_STEREO8},
      {false, 8, 6, AL_FORMAT_51CHN8},         {false, 32, 2, AL_FORMAT_STEREO_FLOAT32},  // other widths
      {false, 32, 8, AL_FORMAT_STEREO_FLOAT32}, {true, 64, 2, AL_FORMAT_STEREO_FLOAT32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sdl_DeviceFormat(c.isFloat, c.bits, c.channels), c.format)
        << c.isFloat << " " << c.bits << " bits " << c.channels << " channels";
  const int32_t f = Sdl_DeviceFormat(true, 32, 8);
  EXPECT_EQ(FormatChannels(f), 8);
  EXPECT_EQ(FormatBytesPerSample(f), 4);
}

TEST(SdlChannelOrder, EngineSpeakersLandInSdlSlots) {
  // One frame where each engine channel holds its own index; SDL's slot for each speaker.
  struct Case {
    int channels;
    std::vector<float> sdl;  // engine channel found in each SDL slot
  };
  const Case cases[] = {
      {2, {0, 1}},
      {6, {0, 1, 2, 3, 4, 5}},
      // SDL 6.1: FL FR FC LFE BC SL SR; engine: FL FR FC LFE SL SR BC.
      {7, {0, 1, 2, 3, 6, 4, 5}},
      // SDL 7.1: FL FR FC LFE BL BR SL SR; engine: FL FR FC LFE SL SR BL BR.
      {8, {0, 1, 2, 3, 6, 7, 4, 5}},
  };
  for (const Case& c : cases) {
    std::vector<float> f(c.channels * 2);
    for (int i = 0; i < c.channels * 2; ++i) f[i] = static_cast<float>(i % c.channels);
    Sdl_PermuteToSdl(f.data(), 2, c.channels, 4);
    for (int frame = 0; frame < 2; ++frame)
      for (int k = 0; k < c.channels; ++k) EXPECT_EQ(f[frame * c.channels + k], c.sdl[k]) << c.channels << " " << k;
    std::vector<int16_t> s(c.channels);
    for (int i = 0; i < c.channels; ++i) s[i] = static_cast<int16_t>(i);
    Sdl_PermuteToSdl(s.data(), 1, c.channels, 2);
    for (int k = 0; k < c.channels; ++k) EXPECT_EQ(s[k], c.sdl[k]) << "16-bit " << c.channels;
  }
}

// The null device over a current context, pumped block by block.
class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.Open(nullptr);
    InitPanning(&device_);
    context_ = CreateAudioContext(&device_);
    alcMakeContextCurrent(context_);
    AudioBusManager::Create();
    Mixer_SetLastMixTime(0);
    Audio_SetTickTime(0);
    alGetError();
  }
  void TearDown() override {
    AudioBusManager::Destroy();
    alcMakeContextCurrent(nullptr);
    DestroyAudioContext(context_);
  }
  ALCdevice_null device_;
  ALCcontext* context_ = nullptr;
};

TEST_F(NullDeviceTest, PumpMixesABlockAndEndsTheSourceAfterItsLength) {
  EXPECT_EQ(device_.BlockBytes(), 6400);  // 1600 frames of 16-bit stereo
  // 4000 frames of a constant: playing for two blocks, stopped after the third.
  std::vector<int16_t> samples(4000, 8000);
  uint32_t buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), 8000, 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_SOURCE_2D, 1);
  alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
  alSourcePlay(source);
  int32_t state = 0;
  for (int block = 0; block < 3; ++block) {
    const auto* out = static_cast<const int16_t*>(device_.Pump());
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (block < 2) {
      EXPECT_EQ(state, AL_PLAYING) << block;
      EXPECT_NE(out[3000], 0) << "the block carries the source";
    }
  }
  EXPECT_EQ(state, AL_STOPPED);
  const auto* silent = static_cast<const int16_t*>(device_.Pump());
  EXPECT_EQ(silent[3000], 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
}

namespace {

// The first `count` floats of the file (fewer when it is shorter). The disk driver keeps
// appending while the device is open, so nothing reads to the file's end.
std::vector<float> ReadFloats(const std::string& path, size_t count) {
  std::vector<float> out(count);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  out.resize(std::fread(out.data(), sizeof(float), count, f));
  std::fclose(f);
  return out;
}

size_t FloatsWritten(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(bytes) / sizeof(float);
}

// SDL's disk driver writes what the callback renders into a file: the device opened with the
// given channel count (0: SDL's own choice), set up by the caller, run until `frames` frames
// of sound are written. Returns the interleaved floats from the first frame that is not
// silent (SDL writes silence while the device is paused).
template <typename SetUp>
std::vector<float> RunDiskDevice(int channels, size_t frames, SetUp setUp) {
  // One file per process: test runs of other checkouts may share the temporary folder.
  const std::string path = ::testing::TempDir() + "vn_disk_out_" + std::to_string(getpid()) + ".raw";
  std::remove(path.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  if (channels) setenv("SDL_AUDIO_CHANNELS", std::to_string(channels).c_str(), 1);
  {
    ALCdevice_sdl device;
    alGetError();
    device.Open(nullptr);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(device.m_Frequency, 48000);
    EXPECT_EQ(device.m_NumOutputChannels, channels ? channels : 2);
    if (device.m_DeviceId != 0) {
      InitPanning(&device);
      ALCcontext* context = CreateAudioContext(&device);
      alcMakeContextCurrent(context);
      AudioBusManager::Create();
      Mixer_SetLastMixTime(0);
      Audio_SetTickTime(0);
      std::vector<uint32_t> sources = setUp(device);
      device.Start();
      // Room for the silence written before the start.
      const size_t values = 4 * frames * static_cast<size_t>(device.m_NumOutputChannels);
      // A wide bound: SDL's disk thread can lag far behind on a loaded machine.
      for (int i = 0; i < 3000 && FloatsWritten(path) < values; ++i) SDL_Delay(10);
      device.Stop();
      alcMakeContextCurrent(nullptr);
      SDL_CloseAudioDevice(device.m_DeviceId);
      device.m_DeviceId = 0;
      AudioBusManager::Destroy();
      DestroyAudioContext(context);
      alcMakeContextCurrent(nullptr);
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_AUDIO_CHANNELS");
  const size_t c = static_cast<size_t>(channels ? channels : 2);
  std::vector<float> out = ReadFloats(path, 4 * frames * c);
  std::remove(path.c_str());
  size_t first = 0;
  while (first < out.size() && out[first] == 0.0f) ++first;
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first - first % c));
  if (out.size() > frames * c) out.resize(frames * c);
  return out;
}

// A source playing the samples (mono float, looping) at the given place; 2D when `flat`.
uint32_t PlayMono(const std::vector<float>& samples, bool flat, float x, float z) {
  uint32_t buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), static_cast<int32_t>(samples.size() * 4), 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_SOURCE_2D, flat ? 1 : 0);
  alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
  alSourcei(source, AL_LOOPING, 1);
  alSource3f(source, AL_POSITION, x, 0, z);
  alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
  alSourcePlay(source);
  return {source};
}

}  // namespace

TEST(SdlDiskOutput, AOneKilohertzSourceComesOutAtOneKilohertzAndItsLevel) {
  std::vector<float> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0);
  const std::vector<float> out =
      RunDiskDevice(0, 12000, [&](ALCdevice_sdl& device) {
        EXPECT_EQ(device.m_Format, AL_FORMAT_STEREO_FLOAT32);
        return std::vector<uint32_t>{PlayMono(tone, true, 0, 0)};
      });
  ASSERT_GE(out.size(), 2u * 9600);
  // Skip the first 2400 frames (the source's start ramp), then count rising zero crossings
  // and the peak of the left channel over 4800 frames (100 ms).
  int crossings = 0;
  float peak = 0;
  for (int f = 2400; f < 2400 + 4800; ++f) {
    const float a = out[2 * (f - 1)], b = out[2 * f];
    if (a < 0 && b >= 0) ++crossings;
    peak = std::max(peak, std::fabs(b));
    EXPECT_FLOAT_EQ(out[2 * f], out[2 * f + 1]) << "a centred 2D source is equal on both sides";
  }
  EXPECT_NEAR(crossings, 100, 1);
  EXPECT_NEAR(peak, 0.5f, 0.005f) << "a 2D source at gain 1 keeps its level on each side";
}

// A constant signal placed at each speaker's direction must come out of that speaker (and the
// low-frequency channel, which every positioned source feeds) in SDL's slot for the speaker.
TEST(SdlDiskOutput, EachSpeakerLandsInItsSdlSlot) {
  enum Speaker { FL, FR, FC, LFE, SL, SR, BL, BR };
  // The engine's speaker for each SDL slot: SDL 5.1 is FL FR FC LFE BL BR, 7.1 is FL FR FC LFE
  // BL BR SL SR. Engine channels: FL FR FC LFE SL SR BL BR (and BC).
  struct Layout {
    int channels;
    std::vector<int> sdlSlotSpeaker;  // engine internal channel heard in each SDL slot
    std::vector<int> speakers;        // directional speakers to try
  };
  const Layout layouts[] = {
      {6, {FL, FR, FC, LFE, BL, BR}, {FL, FR, FC, BL, BR}},
      {8, {FL, FR, FC, LFE, BL, BR, SL, SR}, {FL, FR, FC, SL, SR, BL, BR}},
  };
  const std::vector<float> dc(4800, 0.25f);
  for (const Layout& layout : layouts) {
    for (int speaker : layout.speakers) {
      SCOPED_TRACE(testing::Message() << layout.channels << " channels, speaker " << speaker);
      const std::vector<float> out = RunDiskDevice(layout.channels, 9600, [&](ALCdevice_sdl& device) {
        // The direction of the panning entry that puts the whole signal on this speaker.
        int entry = -1;
        for (int i = 0; i < kPanningEntries && entry < 0; ++i)
          if (std::fabs(device.m_PanningLUT[i][speaker] - 1.0f) < 1e-4f) entry = i;
        EXPECT_GE(entry, 0);
        const double angle = 2.0 * M_PI * entry / kPanningEntries;
        // The listener looks down -z with +x to its right.
        return std::vector<uint32_t>{
            PlayMono(dc, false, static_cast<float>(100 * std::sin(angle)), static_cast<float>(-100 * std::cos(angle)))};
      });
      const size_t c = static_cast<size_t>(layout.channels);
      ASSERT_GE(out.size(), c * 9600);
      const float* frame = &out[c * 7200];  // well after the start ramp
      for (size_t slot = 0; slot < c; ++slot) {
        const int heard = layout.sdlSlotSpeaker[slot];
        // The pan table is sampled by direction, so a neighbour may keep a few percent.
        if (heard == speaker || heard == LFE) EXPECT_NEAR(frame[slot], 0.25f, 0.005f) << "SDL slot " << slot;
        else EXPECT_LT(std::fabs(frame[slot]), 0.025f) << "SDL slot " << slot;
      }
    }
  }
}

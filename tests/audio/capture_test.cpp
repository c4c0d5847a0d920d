// Capture: the ring, the conversions to 16-bit mono at 16000 Hz, and SDL's disk driver as the microphone.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/device/ring_buffer.h"
#include "engine/audio/sdl/sdl_capture.h"

TEST(RingBuffer, WrapsKeepsOneByteFreeAndDropsTheNewestWhenFull) {
  RingBuffer ring(8);
  const uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t out[10] = {};
  struct Step {
    char op;  // 'w' write, 'r' read
    int length, moved, available;
  };
  const Step steps[] = {
      {'w', 5, 5, 5},   // 1..5
      {'r', 3, 3, 2},   // reads 1 2 3
      {'w', 10, 5, 7},  // wraps; only 5 fit, the rest dropped: one byte stays free
      {'w', 1, 0, 7},   // full
      {'r', 100, 7, 0}, // more than held: what there is
      {'r', 1, 0, 0},
  };
  for (const Step& s : steps) {
    const int64_t moved = s.op == 'w' ? ring.Write(in, s.length) : ring.Read(out, s.length);
    EXPECT_EQ(moved, s.moved) << s.op << s.length;
    EXPECT_EQ(ring.Available(), s.available) << s.op << s.length;
  }
  // The last full read: 4 5 then the five written across the end, 1..5.
  const uint8_t expected[7] = {4, 5, 1, 2, 3, 4, 5};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), std::vector<uint8_t>(expected, expected + 7));

  RingBuffer big(64000);
  std::vector<uint8_t> lots(70000, 7);
  EXPECT_EQ(big.Write(lots.data(), 70000), 63999);
  EXPECT_EQ(big.Available() / 2, 31999);
}

TEST(CaptureConvert, ResamplesAndMixesDownToSixteenKilohertzMono) {
  struct Case {
    int32_t channels, bits, rate, frames, samples;
  };
  const Case cases[] = {
      {1, 32, 48000, 480, 159},  // every third frame
      {1, 32, 16000, 160, 159},  // the last step's sample is not kept
      {2, 32, 16000, 160, 159},
      {1, 16, 16000, 160, 160},  // copied as it is
      {1, 32, 8000, 2048, -1},   // would need more than the output area: dropped
  };
  std::vector<float> f(2 * 4096);
  for (size_t i = 0; i < f.size(); ++i) f[i] = (i % 2 == 0) ? 0.5f : -0.25f;
  std::vector<int16_t> s(4096, 1234);
  int16_t out[kCaptureOutputSamples];
  for (const Case& c : cases) {
    const void* in = c.bits == 16 ? static_cast<const void*>(s.data()) : static_cast<const void*>(f.data());
    EXPECT_EQ(Capture_Convert(in, c.frames, c.channels, c.bits, c.rate, out), c.samples)
        << c.channels << "x" << c.bits << " at " << c.rate;
  }
  // Values: 48 kHz mono takes frames 0, 3, 6...; stereo averages the pair.
  ASSERT_EQ(Capture_Convert(f.data(), 6, 1, 32, 48000, out), 1);
  EXPECT_EQ(out[0], 16383);  // 0.5 x 32767
  ASSERT_EQ(Capture_Convert(f.data(), 2, 2, 32, 16000, out), 1);
  EXPECT_EQ(out[0], 4095);  // (16383.5 - 8191.75) / 2
  EXPECT_EQ(Capture_Convert(f.data(), 10, 3, 32, 16000, out), -1);
}

// A device fed by hand, without SDL: a packet larger than the input area.
TEST(CaptureDevice, ALargePacketIsConvertedInPiecesAndDropsNothingWhole) {
  ALCdevice_capture_sdl device;
  device.m_CaptureChannels = 1;
  device.m_CaptureBits = 16;
  device.m_CaptureRate = 16000;
  device.m_pRing = std::make_unique<RingBuffer>(64000);
  std::vector<int16_t> packet(4500);  // 9000 bytes: more than the 8192-byte area
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<int16_t>(i);
  device.Deliver(reinterpret_cast<const uint8_t*>(packet.data()), 9000);
  EXPECT_EQ(device.CapturedSamples(), 4500) << "disabled: silence, but all of it";
  std::vector<int16_t> got(4500, -1);
  EXPECT_EQ(device.ReadCapture(got.data(), 4500), 9000);
  EXPECT_EQ(got, std::vector<int16_t>(4500, 0));
  device.EnableCapture();
  device.Deliver(reinterpret_cast<const uint8_t*>(packet.data()), 9000);
  EXPECT_EQ(device.ReadCapture(got.data(), 4500), 9000);
  EXPECT_EQ(got, packet);
  EXPECT_EQ(device.ReadCapture(got.data(), 100), 0);
}

TEST(CaptureCalls, QueriesAndUnknownNames) {
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  ALCdevice_capture_sdl device;
  EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "KXOpenAL Device");
  EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
  int32_t value = -5;
  alcGetIntegerv(&device, 0x1234, 1, &value);
  EXPECT_EQ(value, -5);
  alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 16000, 0, 0), nullptr);
}

// SDL's disk driver reads the microphone from a file.
TEST(CaptureDisk, KnownFloatsComeBackAsSixteenBitSamples) {
  const std::string in = ::testing::TempDir() + "vn_disk_in_" + std::to_string(getpid()) + ".raw";
  std::vector<float> floats(16000);
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = (i % 4) * 0.25f - 0.5f;  // -0.5 -0.25 0 0.25
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(floats.data()), static_cast<std::streamsize>(floats.size() * 4));
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(names[0], 0) << "the disk driver offers a capture device";
  ALCdevice_struct* device = alcCaptureOpenDevice(names, 16000, 0, 0);
  ASSERT_NE(device, nullptr);
  alcCaptureStart(device);
  int32_t captured = 0;
  for (int i = 0; i < 300 && captured < 2000; ++i) {
    SDL_Delay(10);
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &captured);
  }
  alcCaptureStop(device);
  ASSERT_GE(captured, 2000);
  std::vector<int16_t> got(2000);
  EXPECT_EQ(alcCaptureSamples(device, got.data(), 2000), 4000);
  // The pattern repeats every four samples; find its phase (a packet boundary drops a sample).
  const int16_t pattern[4] = {-16383, -8191, 0, 8191};
  int matched = 0;
  for (size_t i = 1; i < got.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (got[i - 1] == pattern[k] && got[i] == pattern[(k + 1) % 4]) ++matched;
  EXPECT_GT(matched, 1900) << "the samples are the file's floats x 32767, in order";
  EXPECT_TRUE(alcCaptureCloseDevice(device));
  delete device;
  unsetenv("SDL_AUDIODRIVER");
  std::remove(in.c_str());
}

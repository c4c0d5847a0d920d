// Whole decodes: lengths and levels of the test files, refused streams, the AL buffer.
#include <cmath>

#include "engine/core/memory_manager.h"
#include "tests/audio/ogg/ogg_fixture.h"

namespace {

std::string Joined(const ConsoleCapture& console) {
  std::string all;
  for (const std::string& line : console.lines()) all += line;
  return all;
}

double Rms(const int16_t* samples, int64_t frames, int32_t stride, int32_t channel) {
  double sum = 0.0;
  for (int64_t i = 0; i < frames; ++i) {
    const double v = samples[i * stride + channel];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(frames));
}

TEST(OggDecodeTest, TheTestFilesDecodeToTheirLengthAndLevel) {
  struct Case {
    const char* file;
    int32_t channels, rate;
    int64_t frames;
  };
  const Case cases[] = {{"mono.ogg", 1, 44100, 44100}, {"stereo.ogg", 2, 22050, 22050}, {"loop.ogg", 1, 8000, 16000}};
  const double level = 16383.0 / std::sqrt(2.0);  // a half-scale sine
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = ReadOggFixture(c.file);
    OggPcm pcm;
    ASSERT_TRUE(Ogg_DecodeWhole(bytes.data(), bytes.size(), c.file, &pcm)) << c.file;
    EXPECT_EQ(pcm.channels, c.channels) << c.file;
    EXPECT_EQ(pcm.rate, c.rate) << c.file;
    EXPECT_EQ(pcm.bytes, c.frames * 2 * c.channels) << c.file;
    EXPECT_EQ(pcm.bytes, pcm.expected) << c.file;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data);
    for (int32_t ch = 0; ch < c.channels; ++ch)
      EXPECT_NEAR(Rms(samples, c.frames, c.channels, ch), level, level * 0.01) << c.file << " channel " << ch;
    MemoryManager_Free(pcm.data);
  }
}

TEST(OggDecodeTest, StreamsWithoutABufferFormatOrWithBrokenHeadersAreRefused) {
  const std::vector<uint8_t> three = ReadOggFixture("three.ogg");
  const std::vector<uint8_t> mono = ReadOggFixture("mono.ogg");
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  struct Case {
    const uint8_t* data;
    size_t size;
    const char* message;
  };
  const Case cases[] = {
      {three.data(), three.size(), "Ogg stream x has 3 channels: only mono and stereo are decoded\n"},
      {mono.data(), 200, "Error -"},  // cut inside the headers
      {mono.data(), mono.size() * 2 / 3, "Error -132 opening ogg stream for x\n"},  // its last page missing
      {noise.data(), noise.size(), "Error -"},
  };
  for (const Case& c : cases) {
    ConsoleCapture console(&g_DebugConsole);
    OggPcm pcm;
    EXPECT_FALSE(Ogg_DecodeWhole(c.data, c.size, "x", &pcm));
    EXPECT_EQ(pcm.data, nullptr);
    EXPECT_NE(Joined(console).find(c.message), std::string::npos) << Joined(console);
  }
}


using OggBufferTest = OggTest;

TEST_F(OggBufferTest, ADecompressOnLoadSoundBecomesOneBufferOfTheWholeStream) {
  Audio_ResizeAssets(1);
  MakeOggAssets({"stereo.ogg"});
  cAudio_Sound* sound = Audio_GetSound(0);
  sound->compressed = false;
  sound->decompressOnLoad = true;
  sound->LoadData(0);
  ASSERT_GT(sound->alBuffer, 0);
  int32_t size = 0, channels = 0, frequency = 0;
  alGetBufferi(static_cast<uint32_t>(sound->alBuffer), AL_SIZE, &size);
  alGetBufferi(static_cast<uint32_t>(sound->alBuffer), AL_CHANNELS, &channels);
  alGetBufferi(static_cast<uint32_t>(sound->alBuffer), AL_FREQUENCY, &frequency);
  EXPECT_EQ(size, 22050 * 4);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(frequency, 22050);
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.0f, 1e-3f);
}

}  // namespace

// WAVE images: the chunk walk and buffers that point into the image.
#include <vector>

#include "engine/audio/al/wave.h"
#include "tests/audio/al_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Chunk(Bytes& image, const char* id, const Bytes& payload, bool pad = true) {
  image.insert(image.end(), id, id + 4);
  Put32(image, static_cast<uint32_t>(payload.size()));
  image.insert(image.end(), payload.begin(), payload.end());
  if (pad && payload.size() % 2) image.push_back(0);
}

Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  Bytes f = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(channels),
             static_cast<uint8_t>(channels >> 8)};
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  f.push_back(static_cast<uint8_t>(channels * bits / 8));
  f.push_back(0);
  f.push_back(static_cast<uint8_t>(bits));
  f.push_back(0);
  f.resize(f.size() + extra, 0xEE);
  return f;
}

Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes image = {'R', 'I', 'F', 'F'};
  Put32(image, 0);  // not read
  image.insert(image.end(), {'W', 'A', 'V', 'E'});
  for (const auto& [id, payload] : chunks) Chunk(image, id, payload);
  return image;
}

using WaveTest = AlTest;

TEST_F(WaveTest, ImagesAndTheirBuffers) {
  const Bytes pcm8 = {128, 129, 130};
  const Bytes pcm16 = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    Bytes image;
    int32_t format;  // 0: no buffer
    int32_t rate;
    uint32_t length;
  };
  Bytes oddTail = Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", pcm8}});  // odd data, pad byte at the end
  Bytes truncated = Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", pcm16}});
  truncated.resize(truncated.size() - 1);
  Bytes unpadded = Riff({{"fmt ", Fmt(1, 1, 8000, 8)}});
  Chunk(unpadded, "LIST", {1, 2, 3}, false);  // no pad byte: the next header starts one byte early
  Chunk(unpadded, "data", pcm8);
  const Case cases[] = {
      {"mono 8-bit", Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", pcm8}}), AL_FORMAT_MONO8, 8000, 3},
      {"stereo 16-bit, long fmt", Riff({{"fmt ", Fmt(1, 2, 44100, 16, 2)}, {"data", pcm16}}), AL_FORMAT_STEREO16, 44100, 2},
      {"odd chunk walked over its pad", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"LIST", {9, 9, 9}}, {"data", pcm16}}),
       AL_FORMAT_MONO16, 22050, 4},
      {"odd data at the end", oddTail, AL_FORMAT_MONO8, 8000, 3},
      {"24-bit", Riff({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", {0, 0, 0}}}), 0, 0, 0},
      {"data before fmt", Riff({{"data", pcm8}, {"fmt ", Fmt(1, 1, 8000, 8)}}), 0, 0, 0},
      {"float samples", Riff({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", pcm16}}), 0, 0, 0},
      {"no channels", Riff({{"fmt ", Fmt(1, 0, 8000, 8)}, {"data", pcm8}}), 0, 0, 0},
      {"no rate", Riff({{"fmt ", Fmt(1, 1, 0, 8)}, {"data", pcm8}}), 0, 0, 0},
      {"rate beyond int32", Riff({{"fmt ", Fmt(1, 1, 0x80000000u, 8)}, {"data", pcm8}}), 0, 0, 0},
      {"three channels", Riff({{"fmt ", Fmt(1, 3, 8000, 8)}, {"data", pcm8}}), 0, 0, 0},
      {"short fmt", Riff({{"fmt ", Bytes(14, 1)}, {"data", pcm8}}), 0, 0, 0},
      {"no data", Riff({{"fmt ", Fmt(1, 1, 8000, 8)}}), 0, 0, 0},
      {"empty data", Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", {}}}), 0, 0, 0},
      {"part of a frame", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {1, 2, 3}}}), 0, 0, 0},
      {"payload past the end", truncated, 0, 0, 0},
      {"missing pad byte", unpadded, 0, 0, 0},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0, 0},
      {"three bytes", Bytes{'R', 'I', 'F'}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = LoadWaveBuffer(c.image.data(), c.image.size());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    if (c.format == 0) {
      EXPECT_EQ(id, 0u);
      continue;
    }
    ASSERT_NE(id, 0u);
    const ALbuffer* b = context_->m_pBufferTail;
    ASSERT_EQ(b->m_Id, id);
    EXPECT_EQ(b->m_Format, c.format);
    EXPECT_EQ(b->m_Frequency, c.rate);
    EXPECT_EQ(b->m_Length, c.length);
    // The buffer reads the image's own sample bytes.
    const uint8_t* data = static_cast<const uint8_t*>(b->m_pData);
    EXPECT_GE(data, c.image.data());
    EXPECT_LE(data + b->m_Size, c.image.data() + c.image.size());
    const Bytes& expected = c.format == AL_FORMAT_MONO8 ? pcm8 : pcm16;
    EXPECT_EQ(Bytes(data, data + b->m_Size), expected);
    uint32_t ids[1] = {id};
    alDeleteBuffers(1, ids);
  }
  EXPECT_EQ(context_->m_pBufferHead, nullptr);  // failures leave no empty buffers behind
}

TEST_F(WaveTest, PCMBufferCountsAnErrorLeftByEarlierCalls) {
  const uint8_t samples[4] = {};
  alSource3f(Source(), AL_GAIN, 0, 0, 0);  // leaves AL_INVALID_ENUM pending
  EXPECT_EQ(CreatePCMBuffer(samples, 4, 1, 8, 8000), 0u);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);  // and it was cleared
  EXPECT_EQ(context_->m_pBufferHead, nullptr);
  const uint32_t id = CreatePCMBuffer(samples, 4, 2, 8, 8000);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(context_->m_pBufferHead->m_Format, AL_FORMAT_STEREO8);
  EXPECT_EQ(CreatePCMBuffer(samples, 4, 1, 12, 8000), 0u);
}

}  // namespace

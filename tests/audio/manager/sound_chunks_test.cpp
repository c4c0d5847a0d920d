// The SOND, AGRP and AUDO readers over data files the writer builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/sound_chunks.h"
#include "engine/platform/console_capture.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

struct Image {
  std::vector<uint8_t> bytes;
  // The payload of a chunk: offset and size, 0 and 0 when absent.
  std::pair<uint32_t, uint32_t> Chunk(const char* tag) const {
    for (uint32_t at = 8; at + 8 <= bytes.size();) {
      uint32_t size;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      if (std::memcmp(bytes.data() + at, tag, 4) == 0) return {at + 8, size};
      at += 8 + size;
    }
    return {0, 0};
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

Image Build(const std::string& description) {
  Image image;
  std::string error;
  EXPECT_TRUE(DataFileWriter_Build(description, &image.bytes, &error)) << error;
  return image;
}

// Reads the three chunks as the start-up does: the groups before the audio files.
void Read(const Image& image) {
  auto [sond, sondSize] = image.Chunk("SOND");
  auto [agrp, agrpSize] = image.Chunk("AGRP");
  auto [audo, audoSize] = image.Chunk("AUDO");
  AudioGroups_Create(0);
  if (sond) Audio_Load(image.bytes.data(), image.Size(), sond, sondSize);
  if (agrp) AudioGroup_Load(image.bytes.data(), image.Size(), agrp, agrpSize);
  if (audo) Audio_WAVs(image.bytes.data(), image.Size(), audo, audoSize, 0);
}

class SoundChunks : public ::testing::Test {
 protected:
  void TearDown() override { Audio_Shutdown(); }
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture errors_{&g_ErrorConsole};
};

TEST_F(SoundChunks, RecordsBecomeSoundsPointingIntoTheImage) {
  const Image image = Build(R"({"header": {"name": "s"},
    "sounds": [{"name": "snd_a", "file": "a.wav", "volume": 0.5}, null,
               {"name": "snd_b", "kind": "compressed", "file": "b.ogg", "group": 1, "file_index": 0},
               {"name": "snd_a", "kind": "streamed", "file": "c.ogg", "file_index": -1}],
    "audio_groups": ["audiogroup_default", "music"],
    "audio_files": [{"wave": {"frames": 16, "value": 0.5}}]})");
  Read(image);
  ASSERT_EQ(Audio_AssetCount(), 4);
  EXPECT_EQ(debug_.lines(), (std::vector<std::string>{"Audio_Load()\n", "AudioGroup_Load()\n", "Audio_WAVs()\n"}));
  const cAudio_Sound* a = Audio_GetSound(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a.wav");
  EXPECT_EQ(a->gain.Get(), 0.5f);
  EXPECT_EQ(a->alBuffer, 0);
  EXPECT_FALSE(a->OggHandled());
  ASSERT_NE(a->dataBlock, nullptr);
  EXPECT_GE(a->dataBlock, image.bytes.data());
  EXPECT_LE(a->dataBlock + 4 + a->dataSize, image.bytes.data() + image.Size());
  EXPECT_EQ(std::memcmp(a->dataBlock + 4, "RIFF", 4), 0);
  EXPECT_EQ(a->dataSize, 44u + 32u);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetSoundName(1), nullptr);
  const cAudio_Sound* b = Audio_GetSound(2);
  EXPECT_TRUE(b->compressed && !b->streamed);
  EXPECT_EQ(b->audioGroup, 1);
  EXPECT_EQ(b->dataBlock, nullptr);  // its file is in its own group's file
  EXPECT_TRUE(Audio_GetSound(3)->streamed);
  EXPECT_EQ(Audio_GetSound(3)->dataBlock, nullptr);  // found by name at the first play
  EXPECT_EQ(Audio_FindSoundByName("snd_a"), 3);       // the last of equal names
  EXPECT_EQ(Audio_FindSoundByName("snd_b"), 2);
  ASSERT_EQ(AudioGroups_Count(), 2);
  EXPECT_EQ(AudioGroups_Get(1)->name, "music");
  EXPECT_TRUE(AudioGroups_IsLoaded(0));
  EXPECT_FALSE(AudioGroups_IsLoaded(1));
}

TEST_F(SoundChunks, WithoutGroupsEverySoundIsInGroupZero) {
  const Image image = Build(R"({"header": {"name": "s"},
    "sounds": [{"name": "one", "file": "1.wav", "group": 3}, {"name": "two", "file": "2.wav", "group": 1}],
    "audio_files": [{"wave": {"frames": 3}}, {"wave": {"frames": 5}}]})");
  Read(image);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Audio_GetSound(i)->audioGroup, 0) << i;
    EXPECT_NE(Audio_GetSound(i)->dataBlock, nullptr) << i;
  }
}

TEST_F(SoundChunks, KindCodesSetTheFlags) {
  struct Case {
    int32_t code;
    bool streamed, compressed, decompress;
  };
  const Case cases[] = {{-5, 0, 0, 0}, {0, 0, 0, 0},  {1, 1, 1, 0},   {99, 1, 1, 0},  {100, 1, 1, 0},
                        {101, 0, 0, 0}, {102, 0, 1, 0}, {103, 0, 0, 1}, {104, 0, 0, 0}};
  std::string sounds;
  for (const Case& c : cases)
    sounds += (sounds.empty() ? "" : ",") + std::string(R"({"name": "k", "file": "f", "kind": )") +
              std::to_string(c.code) + "}";
  Read(Build(R"({"header": {"name": "s"}, "sounds": [)" + sounds + "]}"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(i));
    EXPECT_EQ(s->streamed, cases[i].streamed) << cases[i].code;
    EXPECT_EQ(s->compressed, cases[i].compressed) << cases[i].code;
    EXPECT_EQ(s->decompressOnLoad, cases[i].decompress) << cases[i].code;
  }
}

TEST_F(SoundChunks, OffsetsAndSizesOutsideTheirChunkAreRefused) {
  Image image = Build(R"({"header": {"name": "s"},
    "sounds": [{"name": "one", "file": "1.wav"}, {"name": "two", "file": "2.wav"}],
    "audio_files": [{"wave": {"frames": 3}}, {"wave": {"frames": 3}}]})");
  auto [audo, audoSize] = image.Chunk("AUDO");
  uint32_t first;
  std::memcpy(&first, image.bytes.data() + audo + 4, 4);
  const uint32_t huge = 0x7FFFFFFF;
  std::memcpy(image.bytes.data() + first, &huge, 4);  // entry 0 claims more than its chunk
  Read(image);
  EXPECT_EQ(Audio_GetSound(0)->dataBlock, nullptr);
  EXPECT_NE(Audio_GetSound(1)->dataBlock, nullptr);
  EXPECT_EQ(errors_.lines(), std::vector<std::string>{"Audio_WAVs: audio file 0 runs past its chunk\n"});

  // A sound list whose count runs past the chunk loads nothing.
  auto [sond, sondSize] = image.Chunk("SOND");
  const uint32_t count = 1000000;
  std::memcpy(image.bytes.data() + sond, &count, 4);
  EXPECT_FALSE(Audio_Load(image.bytes.data(), image.Size(), sond, sondSize));
  EXPECT_EQ(Audio_AssetCount(), 0);
  // A record offset past the image leaves its slot empty.
  const uint32_t two = 2, outside = image.Size() + 100;
  std::memcpy(image.bytes.data() + sond, &two, 4);
  std::memcpy(image.bytes.data() + sond + 8, &outside, 4);
  EXPECT_TRUE(Audio_Load(image.bytes.data(), image.Size(), sond, sondSize));
  EXPECT_NE(Audio_GetSound(0), nullptr);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
}

}  // namespace

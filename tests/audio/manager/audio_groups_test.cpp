// Audio groups over writer-built data and group files: loading with progress and the completion
// event, refused loads, malformed files, unloading after the voices, group fades.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/manager/sound_chunks.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/io/directories.h"
#include "engine/lib/ds_map.h"
#include "tests/audio/manager/manager_fixture.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

std::string Fixture(const char* name) { return std::string(VN_SOURCE_DIR) + "/tests/audio/ogg/fixtures/" + name; }

struct GroupEvent {
  int32_t subtype;
  std::string type;
  double group;
  int32_t keys;
};

void RecordEvent(int32_t subtype, void* user) {
  GroupEvent e{subtype, "", -1.0, 0};
  if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
    e.keys = map->Count();
    RValue k;
    RValueInitString(&k, "type");
    if (const DsMapEntry* v = map->FindEntry(&k))
      if (RValueKindOf(&v->value) == RVK_STRING && v->value.pRefString->text) e.type = v->value.pRefString->text;
    RValueDestroy(&k);
    RValueInitString(&k, "group_id");
    if (const DsMapEntry* v = map->FindEntry(&k)) e.group = v->value.val;
    RValueDestroy(&k);
  }
  static_cast<std::vector<GroupEvent>*>(user)->push_back(e);
}

std::vector<GroupEvent> TakeEvents() {
  std::vector<GroupEvent> events;
  const AsyncEventDispatcher recorder{RecordEvent, &events};
  HttpRequests_Process(&recorder);
  return events;
}

class AudioGroupTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    OggAudio_Install();
    COggAudio::Get().SetPolling(true);
    COggAudio::Get().Init(4, Audio_SourceCount());
    char pattern[] = "/tmp/vn_audio_groups_XXXXXX";
    dir_ = mkdtemp(pattern);
    Directories_SetDataFile((dir_ + "/game.win").c_str());
    // Sounds 0 (group 0), 1 and 2 (group 1, a WAVE and a compressed Ogg), none in group 2.
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(R"({"header": {"name": "g"},
      "sounds": [{"name": "snd_main", "file": "a.wav", "file_index": 0},
                 {"name": "snd_wave", "file": "b.wav", "group": 1, "file_index": 0},
                 {"name": "snd_ogg", "kind": "compressed", "file": "c.ogg", "group": 1, "file_index": 1}],
      "audio_groups": ["audiogroup_default", "music", "empty"],
      "audio_files": [{"wave": {"frames": 4800, "value": 0.25}}]})",
                                     &image_, &error))
        << error;
    Read();
    WriteGroupFile(1, R"({"audio_files": [{"wave": {"frames": 48000, "value": 0.5}}, {"file": ")" + Fixture("mono.ogg") +
                         R"("}]})");
  }
  void TearDown() override {
    ManagerTest::TearDown();
    COggAudio::Get().Shutdown();
    COggAudio::Get().SetPolling(false);
    TakeEvents();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::pair<uint32_t, uint32_t> Chunk(const char* tag) const {
    for (uint32_t at = 8; at + 8 <= image_.size();) {
      uint32_t size;
      std::memcpy(&size, image_.data() + at + 4, 4);
      if (std::memcmp(image_.data() + at, tag, 4) == 0) return {at + 8, size};
      at += 8 + size;
    }
    return {0, 0};
  }
  void Read() {
    const uint32_t size = static_cast<uint32_t>(image_.size());
    auto [sond, sondSize] = Chunk("SOND");
    auto [agrp, agrpSize] = Chunk("AGRP");
    auto [audo, audoSize] = Chunk("AUDO");
    Audio_Load(image_.data(), size, sond, sondSize);
    AudioGroup_Load(image_.data(), size, agrp, agrpSize);
    Audio_WAVs(image_.data(), size, audo, audoSize, 0);
    Audio_LoadAllSoundData();
  }
  void WriteGroupFile(int32_t group, const std::string& files) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(DataFileWriter_BuildAudioGroup(files, &bytes, &error)) << error;
    WriteRaw(group, bytes);
  }
  void WriteRaw(int32_t group, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ + "/audiogroup" + std::to_string(group) + ".dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Ticks until the group's load has finished (its thread may still be decoding).
  static void WaitLoaded(int32_t group) {
    for (int i = 0; i < 2000 && !AudioGroups_IsLoaded(group); ++i) {
      usleep(1000);
      AdvanceMs(20);
      Audio_Tick();
    }
  }

  std::string dir_;
  std::vector<uint8_t> image_;
};

TEST_F(AudioGroupTest, LoadingAGroupReportsItsProgressAndRaisesOneEvent) {
  EXPECT_EQ(AudioGroups_GetProgress(1), 0);
  EXPECT_EQ(Play(1), -1);  // not loaded yet
  ASSERT_TRUE(LoadAudioGroup(1));
  EXPECT_FALSE(LoadAudioGroup(1));  // already loading
  std::vector<int32_t> seen;
  for (int i = 0; i < 2000 && !AudioGroups_IsLoaded(1); ++i) {
    seen.push_back(AudioGroups_GetProgress(1));
    usleep(1000);
    AdvanceMs(20);
    Audio_Tick();
  }
  ASSERT_TRUE(AudioGroups_IsLoaded(1));
  EXPECT_EQ(AudioGroups_GetProgress(1), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  for (int32_t p : seen) EXPECT_TRUE(p == 0 || p == 50 || p == 100) << p;
  const std::vector<GroupEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].type, "audiogroup_load");
  EXPECT_EQ(events[0].group, 1.0);
  EXPECT_EQ(events[0].keys, 2);
  EXPECT_FALSE(LoadAudioGroup(1));  // already loaded
  Audio_Tick();
  EXPECT_TRUE(TakeEvents().empty());
  // Both of the group's sounds play now: the WAVE from the group file and the Ogg stream.
  EXPECT_GT(Play(1), 0);
  EXPECT_GT(Play(2), 0);
}

TEST_F(AudioGroupTest, RefusedLoadsRaiseNoEvent) {
  ConsoleCapture console(&g_DebugConsole);
  EXPECT_FALSE(LoadAudioGroup(0));
  EXPECT_FALSE(LoadAudioGroup(2));  // no sounds
  EXPECT_FALSE(LoadAudioGroup(3));
  EXPECT_FALSE(LoadAudioGroup(-1));
  std::remove((dir_ + "/audiogroup1.dat").c_str());
  EXPECT_FALSE(LoadAudioGroup(1));
  AdvanceMs(20);
  Audio_Tick();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FALSE(AudioGroups_IsLoaded(1));
  bool said = false;
  for (const std::string& line : console.lines()) said = said || line == "Failed to load audiogroup1.dat\n";
  EXPECT_TRUE(said);
}

TEST_F(AudioGroupTest, AFileThatIsNoGroupFileIsAFormatError) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(DataFileWriter_BuildAudioGroup(R"({"audio_files": [{"wave": {"frames": 16}}]})", &good, &error));
  std::vector<uint8_t> wrongTag = good, zeroSize = good, pastEnd = good, shortFile(good.begin(), good.begin() + 12);
  std::memcpy(wrongTag.data() + 8, "SOND", 4);
  std::memset(zeroSize.data() + 12, 0, 4);
  pastEnd[12] = 0xFF;
  pastEnd[13] = 0xFF;
  for (const std::vector<uint8_t>* bytes : {&wrongTag, &zeroSize, &pastEnd, &shortFile}) {
    WriteRaw(1, *bytes);
    ConsoleCapture console(&g_DebugConsole);
    EXPECT_FALSE(LoadAudioGroup(1));
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().back(), "Format error loading audiogroup1.dat\n");
    EXPECT_EQ(AudioGroups_Get(1)->state, AudioGroupRecord::UNLOADED);
  }
}

TEST_F(AudioGroupTest, AnEntryPastItsChunkLeavesItsSoundWithoutData) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(DataFileWriter_BuildAudioGroup(R"({"audio_files": [{"wave": {"frames": 16}}, {"wave": {"frames": 16}}]})", &bytes, &error));
  const uint32_t second = 16 + 4 + 4;  // the second entry's offset in the table
  const uint32_t far = 0x7FFFFFF0;
  std::memcpy(bytes.data() + second, &far, 4);
  WriteRaw(1, bytes);
  ASSERT_TRUE(LoadAudioGroup(1));
  WaitLoaded(1);
  ASSERT_TRUE(AudioGroups_IsLoaded(1));
  EXPECT_NE(Audio_GetSound(1)->dataBlock, nullptr);
  EXPECT_EQ(Audio_GetSound(2)->dataBlock, nullptr);
  const int32_t id = Play(2);  // its stream cannot open: the voice ends at the next update
  AdvanceMs(20);
  Audio_Tick();
  EXPECT_EQ(Audio_FindVoice(id), nullptr);
}

TEST_F(AudioGroupTest, UnloadingWaitsForTheGroupsVoicesAndTheGroupLoadsAgain) {
  ASSERT_TRUE(LoadAudioGroup(1));
  WaitLoaded(1);
  TakeEvents();
  const int32_t wave = Play(1, 1.0f, true);
  const int32_t ogg = Play(2, 1.0f, true);
  ASSERT_GT(wave, 0);
  ASSERT_GT(ogg, 0);
  for (int i = 0; i < 3; ++i) {
    Pump(1);
    AdvanceMs(20);
    Audio_Tick();
  }
  ASSERT_TRUE(AudioGroups_Unload(1));
  EXPECT_FALSE(AudioGroups_Unload(1));
  EXPECT_EQ(AudioGroups_Get(1)->state, AudioGroupRecord::UNLOADING);
  EXPECT_NE(AudioGroups_Get(1)->fileBlock, nullptr);  // the voices still fade out
  for (int i = 0; i < 10 && AudioGroups_Get(1)->state != AudioGroupRecord::UNLOADED; ++i) {
    EXPECT_NE(AudioGroups_Get(1)->fileBlock, nullptr);
    Pump(1);
    AdvanceMs(20);
    Audio_Tick();
  }
  EXPECT_EQ(AudioGroups_Get(1)->state, AudioGroupRecord::UNLOADED);
  EXPECT_TRUE(Audio_IsGroupIdle(1));
  EXPECT_EQ(AudioGroups_Get(1)->fileBlock, nullptr);
  EXPECT_EQ(Audio_GetSound(2)->compressedData, nullptr);
  ASSERT_TRUE(LoadAudioGroup(1));
  WaitLoaded(1);
  EXPECT_EQ(TakeEvents().size(), 1u);
  EXPECT_GT(Play(2), 0);
}

TEST_F(AudioGroupTest, AGroupFadeReachesItsVoices) {
  ASSERT_TRUE(LoadAudioGroup(1));
  WaitLoaded(1);
  const int32_t id = Play(1, 1.0f, true);
  const int32_t main = Play(0, 1.0f, true);
  AudioGroups_SetGain(1, 0.25f, 100);
  AdvanceMs(50);
  Audio_Tick();
  const float halfway = SourceOfId(id)->m_TargetGain;
  EXPECT_GT(halfway, 0.3f);
  EXPECT_LT(halfway, 0.95f);
  AdvanceMs(100);
  Audio_Tick();
  EXPECT_NEAR(SourceOfId(id)->m_TargetGain, 0.25f, 1e-4f);
  EXPECT_NEAR(SourceOfId(main)->m_TargetGain, 1.0f, 1e-4f);
  EXPECT_NEAR(AudioGroups_GetGain(1), 0.25f, 1e-4f);
  AudioGroups_SetGain(1, -3.0f, -5);
  Audio_Tick();
  EXPECT_EQ(AudioGroups_GetGain(1), 0.0f);
}

}  // namespace

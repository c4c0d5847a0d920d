// Compressed sound assets over the Ogg test files, played through the installed Ogg manager
// with its steps run by the audio tick on the test's clock.
#pragma once
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/audio/ogg/ogg_audio.h"
#include "tests/audio/manager/manager_fixture.h"

inline std::vector<uint8_t> ReadOggFixture(const std::string& name) {
  std::ifstream in(std::string(VN_SOURCE_DIR) + "/tests/audio/ogg/fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class OggTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    OggAudio_Install();
    COggAudio::Get().SetPolling(true);
    COggAudio::Get().Init(4, Audio_SourceCount());
  }
  void TearDown() override {
    ManagerTest::TearDown();
    COggAudio::Get().Shutdown();
    COggAudio::Get().SetPolling(false);
  }

  // Sound assets 0 .. n-1 over the named files, kept as AUDO entries (size word, then bytes).
  void MakeOggAssets(const std::vector<std::string>& files) {
    Audio_ResizeAssets(static_cast<int32_t>(files.size()));
    entries_.clear();
    for (size_t i = 0; i < files.size(); ++i) {
      std::vector<uint8_t> bytes = ReadOggFixture(files[i]);
      EXPECT_FALSE(bytes.empty()) << files[i];
      std::vector<uint8_t> entry(4);
      const uint32_t size = static_cast<uint32_t>(bytes.size());
      for (int b = 0; b < 4; ++b) entry[b] = static_cast<uint8_t>(size >> (8 * b));
      entry.insert(entry.end(), bytes.begin(), bytes.end());
      entries_.push_back(std::move(entry));
      auto sound = std::make_unique<cAudio_Sound>();
      sound->name = files[i];
      sound->compressed = true;
      sound->dataBlock = entries_.back().data();
      sound->dataSize = size;
      Audio_SetAsset(static_cast<int32_t>(i), std::move(sound), files[i].c_str());
    }
    Audio_LoadAllSoundData();
  }

  // One mixed block, a clock step past the streaming step's pace, then the audio tick.
  static void Frame() {
    Pump(1);
    AdvanceMs(20);
    Audio_Tick();
  }

  std::vector<std::vector<uint8_t>> entries_;
};

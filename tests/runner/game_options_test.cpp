// Game options: the two OPTN layouts, the defaults, and the constants the runner consumes.
#include "engine/runner/datafile/game_options.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/platform/timing.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "tests/runner/data_bytes.h"

namespace {

using databytes::Bytes;

class GameOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { OPTN_SetDefaults(); }
  void TearDown() override {
    OPTN_SetDefaults();
    g_RunnerOptions = RunnerOptions();
    g_RuntimeErrorSettings = RuntimeErrorSettings();
    g_SleepMargin = 10;
  }
};

// The old layout: int32 fields up to 136, then the constants.
Bytes OldLayout(uint32_t fullScreen, uint32_t cursor, uint32_t fatal, const char* constName, const char* constValue) {
  Bytes f;
  f.U32(fullScreen);  // 0
  f.U32(0);
  f.U32(1);  // 8 audio
  f.U32(0);
  f.U32(cursor);  // 16
  f.U32(7);       // 20 kept value
  f.Zeros(8);
  f.U32(0xABCDEF);  // 32 colour
  f.Zeros(16 + 4);  // 36-55
  f.U32(3);         // 56 kept value
  f.U32(1);         // 60 window flag
  f.Zeros(24);      // 64-87
  f.U32(1);         // 88 freeze
  f.Zeros(36);      // 92-127
  f.U32(fatal);     // 128
  f.Zeros(8);       // 132, 136
  f.U32(1);         // 140 constants
  f.U32(f.Size() + 8);
  f.U32(f.Size() + 4 + static_cast<uint32_t>(std::strlen(constName)) + 1);
  f.Text(constName);
  f.Text(constValue);
  return f;
}

TEST_F(GameOptionsTest, DefaultsLeaveAudioAndTheCompatibilityBits) {
  g_GameOptions.bits |= OPTION_AUDIO | OPTION_COLLISION_COMPAT;
  g_GameOptions.bits &= ~OPTION_ARRAY_BEHAVIOUR;
  g_RuntimeErrorSettings.dialogOn = false;  // "-noerrors" only lasts until the walk
  OPTN_SetDefaults();
  EXPECT_TRUE(Options_Has(OPTION_AUDIO));
  EXPECT_TRUE(Options_Has(OPTION_COLLISION_COMPAT));
  EXPECT_FALSE(Options_Has(OPTION_ARRAY_BEHAVIOUR));
  EXPECT_TRUE(Options_Has(OPTION_SHOW_CURSOR));
  EXPECT_TRUE(Options_Has(OPTION_WINDOW_FLAG));
  EXPECT_TRUE(Options_Has(1ull << 16) && Options_Has(1ull << 18) && !Options_Has(1ull << 17));
  EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
  EXPECT_EQ(g_GameOptions.keptValue, 100);
  EXPECT_TRUE(g_RuntimeErrorSettings.dialogOn);
}

TEST_F(GameOptionsTest, OldLayoutFields) {
  Bytes f = OldLayout(1, 0, 1, "@@DrawColour", "0x00FF00");
  ASSERT_TRUE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 14));
  EXPECT_TRUE(Options_Has(OPTION_FULL_SCREEN));
  EXPECT_TRUE(Options_Has(OPTION_AUDIO));
  EXPECT_FALSE(Options_Has(OPTION_SHOW_CURSOR));
  EXPECT_TRUE(Options_Has(OPTION_FREEZE_INACTIVE));
  EXPECT_TRUE(Options_Has(OPTION_ALL_ERRORS_FATAL));
  EXPECT_TRUE(g_RuntimeErrorSettings.allErrorsFatal);
  EXPECT_EQ(g_GameOptions.windowColour, 0xABCDEFu);
  EXPECT_EQ(g_GameOptions.keptValue, 7);
  EXPECT_TRUE(g_GameOptions.hasDrawColour);
  EXPECT_EQ(g_GameOptions.drawColour, 0x00FF00u);
  EXPECT_EQ(g_GameOptions.constantCount, 0);
}

TEST_F(GameOptionsTest, InAWindowIgnoresFullScreen) {
  g_RunnerOptions.inAWindow = true;
  Bytes f = OldLayout(1, 1, 0, "VersionMinor", "12");
  ASSERT_TRUE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 14));
  EXPECT_FALSE(Options_Has(OPTION_FULL_SCREEN));
  EXPECT_EQ(g_GameOptions.versionMinor, 12);
  EXPECT_STREQ(Options_Constant("VersionMinor"), "12");
}

TEST_F(GameOptionsTest, NewLayoutOfAnotherVersionChangesNothing) {
  Bytes f;
  f.I32(-1);
  f.I32(3);
  f.U64(~0ull);
  f.Zeros(44);
  f.U32(0);
  const uint64_t before = g_GameOptions.bits;
  EXPECT_TRUE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 17));
  EXPECT_EQ(g_GameOptions.bits, before);
  EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
}

TEST_F(GameOptionsTest, CutChunksAreRefused) {
  Bytes f = OldLayout(1, 0, 1, "A", "B");
  EXPECT_FALSE(OPTN_Load(f.b.data(), f.Size(), 0, 100, 14)) << "shorter than the fields";
  f.Set32(140, 1000);
  EXPECT_FALSE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 14)) << "more constants than fit";
  f.Set32(140, 1);
  f.Set32(144, 0xFFFFFF00u);
  EXPECT_FALSE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 14)) << "a name outside the file";
  EXPECT_FALSE(Options_Has(OPTION_FULL_SCREEN)) << "a refused chunk leaves the defaults";
}

}  // namespace

// Mapping strings, the mapping database and the mapped values of a raw device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/gamepad.h"
#include "engine/platform/gamepad_mapping.h"

namespace {

const char kGuid[] = "03000000c82d00000090000011010000";

std::vector<std::string> s_Log;
void Collect(const char* text) { s_Log.emplace_back(text); }

class GamepadMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_Log.clear();
    GamepadMapping_SetLog(Collect);
  }
  void TearDown() override {
    GamepadMapping_ClearDatabase();
    GamepadMapping_SetLog(nullptr);
  }
  static std::string Text(const GamepadMapping* m) {
    char* text = GamepadMapping_ToString(m);
    std::string s = text;
    free(text);
    return s;
  }
};

struct Parsed {
  const char* text;
  int32_t target;
  int32_t kind;
  int32_t index;
  int32_t mask;
  int32_t flags;
};

TEST_F(GamepadMappingTest, ValuesOfOneString) {
  const Parsed cases[] = {
      {"g,n,a:b1,platform:Windows,", 0, GAMEPAD_INPUT_BUTTON, 1, -1, 0},
      {"g,n,a:b1,platform:Windows,", 1, GAMEPAD_INPUT_NONE, -1, -1, 0},
      {"g,n,x:b2,x:b3", 2, GAMEPAD_INPUT_BUTTON, 3, -1, 0},
      {"g,n,dpup:h0.1", 12, GAMEPAD_INPUT_HAT, 0, 1, 0},
      {"g,n,dpleft:h2.8,", 14, GAMEPAD_INPUT_HAT, 2, 8, 0},
      {"g,n,lefttrigger:+a2", 6, GAMEPAD_INPUT_AXIS, 2, -1, GAMEPAD_FLAG_POSITIVE},
      {"g,n,-leftx:-a0", 18, GAMEPAD_INPUT_AXIS, 0, -1, GAMEPAD_FLAG_NEGATIVE},
      {"g,n,righty:a3~", 25, GAMEPAD_INPUT_AXIS, 3, -1, GAMEPAD_FLAG_INVERT},
      {"g,n,LeftX:a0", 16, GAMEPAD_INPUT_AXIS, 0, -1, 0},
      {"g,n,a:bx", 0, GAMEPAD_INPUT_BUTTON, 0, -1, 0},                 // no digits: 0
      {"g,n,a:b99999999999999999999", 0, GAMEPAD_INPUT_BUTTON, 2147483647, -1, 0},  // clamped
      {"g,n,b:b4,b:+z1", 1, GAMEPAD_INPUT_BUTTON, 4, -1, GAMEPAD_FLAG_POSITIVE},  // letter refused, flags kept
      {"g,n,a:h0.4,a:b2", 0, GAMEPAD_INPUT_BUTTON, 2, -1, 0},          // the hat's mask goes with it
      {"g,n,a:B1", 0, GAMEPAD_INPUT_NONE, -1, -1, 0},                  // letters are case-sensitive
      {"g,n,misc1:b5,a:", 0, GAMEPAD_INPUT_NONE, -1, -1, 0},
      {"g,n,start,a:b1", 0, GAMEPAD_INPUT_NONE, -1, -1, 0},             // a field without ':' ends it
  };
  for (const Parsed& c : cases) {
    GamepadMapping* m = ParseGamepadMappingString(c.text);
    ASSERT_NE(m, nullptr) << c.text;
    const GamepadMappingEntry& e = m->entries[c.target];
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.index, c.index) << c.text;
    EXPECT_EQ(e.mask, c.mask) << c.text;
    EXPECT_EQ(e.flags, c.flags) << c.text;
    GamepadMapping_Free(m);
  }
  EXPECT_EQ(ParseGamepadMappingString("only,one"), nullptr);
  EXPECT_EQ(ParseGamepadMappingString(nullptr), nullptr);
}

TEST_F(GamepadMappingTest, PlatformSelectsWhetherAMappingIsFound) {
  const std::string text = std::string(kGuid) + ",Pad,a:b0,platform:Windows,\n" +
                           "030000005e0400008e02000014010000,Plain,a:b1,\n";
  EXPECT_EQ(ParseGamepadMapping(text.c_str(), text.size()), 2);
  EXPECT_EQ(GamepadMapping_FindByGUIDText(kGuid), nullptr);  // another system's line
  GamepadMapping* plain = GamepadMapping_FindByGUIDText("030000005E0400008E02000014010000");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->platform, GAMEPAD_PLATFORM_RUNNING);
  const std::string linux = std::string(kGuid) + ",Ours,a:b5,platform:Linux,";
  EXPECT_EQ(ParseGamepadMapping(linux.c_str(), linux.size()), 1);
  const uint8_t bytes[16] = {3, 0, 0, 0, 0xc8, 0x2d, 0, 0, 0, 0x90, 0, 0, 0x11, 1, 0, 0};
  GamepadMapping* found = GamepadMapping_FindByGUID(bytes);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "Ours");
  // A later line for the same GUID overrides.
  const std::string later = std::string(kGuid) + ",Newer,a:b6,platform:linux,";
  ParseGamepadMapping(later.c_str(), later.size());
  EXPECT_STREQ(GamepadMapping_FindByGUID(bytes)->name, "Newer");
}

TEST_F(GamepadMappingTest, LineEndsCommentsAndBrokenLines) {
  const char lf[] = "# comment\ng1,A,a:b0,\n\ng2,B,b:b1,\n";
  const char crlf[] = "# comment\r\ng1,A,a:b0,\r\n\r\n\r\ng2,B,b:b1,\r\n";
  EXPECT_EQ(ParseGamepadMapping(lf, strlen(lf)), 2);
  EXPECT_EQ(ParseGamepadMapping(crlf, strlen(crlf)), 2);
  EXPECT_TRUE(s_Log.empty());
  const char broken[] = "no commas here\n";
  EXPECT_EQ(ParseGamepadMapping(broken, strlen(broken)), 0);
  EXPECT_EQ(s_Log, std::vector<std::string>{"Unable to parse mapping string - no commas here\n"});
}

TEST_F(GamepadMappingTest, TextFormDropsFlagsAndUnknownKeys) {
  GamepadMapping* m = ParseGamepadMappingString("g,Name,a:b0,+leftx:+a0,misc1:b3,dpup:h0.1,platform:Linux");
  EXPECT_EQ(Text(m), "g,Name,platform:linux,a:b0,dpup:h0.1,+leftx:a0,");
  GamepadMapping_Free(m);
  m = ParseGamepadMappingString("g,n,a:b0,platform:android");
  EXPECT_EQ(Text(m), "g,n,platform:android,a:b0,");
  GamepadMapping_Free(m);
}

// Every embedded line parses, and so does its printed form, to the same entries.
TEST_F(GamepadMappingTest, EmbeddedDatabaseRoundTrips) {
  const char* text = GamepadMapping_EmbeddedText();
  const size_t length = GamepadMapping_EmbeddedLength();
  ASSERT_GT(length, 0u);
  int32_t lines = 0;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  const int32_t added = ParseGamepadMapping(text, length);
  EXPECT_EQ(added, lines - 1);  // all but the comment line
  EXPECT_GT(added, 100);
  EXPECT_TRUE(s_Log.empty()) << s_Log.front();
  int32_t checked = 0;
  for (GamepadMapping* m = GamepadMapping_Database(); m; m = m->next) {
    EXPECT_EQ(m->platform, GAMEPAD_PLATFORM_LINUX) << m->name;
    const std::string printed = Text(m);
    GamepadMapping* again = ParseGamepadMappingString(printed.c_str());
    ASSERT_NE(again, nullptr) << printed;
    for (int32_t t = 0; t < GAMEPAD_TARGET_COUNT; ++t) {
      EXPECT_EQ(again->entries[t].kind, m->entries[t].kind) << printed;
      EXPECT_EQ(again->entries[t].index, m->entries[t].index) << printed;
      EXPECT_EQ(again->entries[t].mask, m->entries[t].mask) << printed;
    }
    GamepadMapping_Free(again);
    ++checked;
  }
  EXPECT_EQ(checked, added);
}

TEST_F(GamepadMappingTest, MappedValues) {
  GamepadMapping* m = ParseGamepadMappingString(
      "g,n,dpup:h0.1,lefttrigger:+a2,righttrigger:a3,+leftx:+a0,-leftx:-a1,+righty:b9,-righty:b4,a:b20,");
  const float axes[4] = {0.5f, -0.25f, -0.5f, -1.0f};
  const float buttons[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  for (int32_t mask : {1, 3, 9, 2, 4, 0}) {
    const int32_t hats[1] = {mask};
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, 12, axes, 4, buttons, 10, hats, 1),
                    (mask & 1) ? 1.0f : 0.0f)
        << mask;
  }
  const int32_t hats[1] = {0};
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, 6, axes, 4, buttons, 10, hats, 1), 0.0f);  // negative: refused
  const float positive[4] = {0.5f, -0.25f, 0.7f, -1.0f};
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, 6, positive, 4, buttons, 10, hats, 1), 0.7f);
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, 7, axes, 4, buttons, 10, hats, 1), 0.0f);  // -1 rests at 0
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, GAMEPAD_TARGET_LEFTX, axes, 4, buttons, 10, hats, 1), 0.5f);
  const float left[4] = {-0.5f, -0.25f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, GAMEPAD_TARGET_LEFTX, left, 4, buttons, 10, hats, 1), -0.25f);
  // "+righty" is assigned, so button 9 decides and button 4 is never looked at.
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, GAMEPAD_TARGET_RIGHTY, axes, 4, buttons, 10, hats, 1), 0.0f);
  EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m, 0, axes, 4, buttons, 10, hats, 1), 0.0f);  // out of range
  GamepadMapping_Free(m);
}

TEST_F(GamepadMappingTest, MappedLayoutAppendsUnusedRawInputs) {
  GamepadMapping* m = ParseGamepadMappingString(
      "g,n,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,"
      "start:b9,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,");
  float buttons[14] = {};
  buttons[9] = 1.0f;
  buttons[13] = 1.0f;
  const float axes[3] = {0.25f, 0.0f, 0.75f};
  float* outButtons = nullptr;
  float* outAxes = nullptr;
  int32_t nb = 0, na = 0;
  GamepadMapping_Apply(m, axes, 3, buttons, 14, nullptr, 0, &outButtons, &nb, &outAxes, &na);
  EXPECT_EQ(nb, 19);
  EXPECT_EQ(na, 5);
  EXPECT_FLOAT_EQ(outButtons[9], 1.0f);   // start
  EXPECT_FLOAT_EQ(outButtons[18], 1.0f);  // raw 13
  EXPECT_FLOAT_EQ(outAxes[0], 0.25f);
  EXPECT_FLOAT_EQ(outAxes[4], 0.75f);     // raw axis 2
  free(outButtons);
  free(outAxes);
  GamepadMapping_Free(m);
}

TEST_F(GamepadMappingTest, PadTakesAndDropsMappings) {
  const std::string line = std::string(kGuid) + ",Known,a:b3,platform:Linux,";
  ParseGamepadMapping(line.c_str(), line.size());
  CGamepad pad(4, 4);
  const uint8_t bytes[16] = {3, 0, 0, 0, 0xc8, 0x2d, 0, 0, 0, 0x90, 0, 0, 0x11, 1, 0, 0};
  pad.SetGUID(bytes);
  EXPECT_STREQ(pad.GetGUID(), kGuid);
  ASSERT_NE(pad.Mapping(), nullptr);
  pad.RemoveMapping();  // a database mapping is only detached
  EXPECT_EQ(pad.Mapping(), nullptr);
  EXPECT_NE(GamepadMapping_FindByGUIDText(kGuid), nullptr);
  pad.SetMappingFromString("g,Own,b:b2");
  char* text = pad.GetMappingString();
  EXPECT_STREQ(text, "g,Own,platform:linux,b:b2,");
  free(text);
  pad.SetMappingFromString("broken");
  EXPECT_EQ(pad.Mapping(), nullptr);
  // The same device with a name checksum in bytes 2-3 finds the line too, and keeps its own GUID.
  const uint8_t checksummed[16] = {3, 0, 0xab, 0xcd, 0xc8, 0x2d, 0, 0, 0, 0x90, 0, 0, 0x11, 1, 0, 0};
  pad.SetGUID(checksummed);
  ASSERT_NE(pad.Mapping(), nullptr);
  EXPECT_STREQ(pad.Mapping()->name, "Known");
  EXPECT_STREQ(pad.GetGUID(), "0300abcdc82d00000090000011010000");
  const uint8_t unknown[16] = {};
  pad.SetGUID(unknown);
  EXPECT_EQ(s_Log.back(), "No gamepad mapping found for GUID 00000000000000000000000000000000\n");
}

}  // namespace

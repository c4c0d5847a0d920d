// The gamepad record: dead zone and threshold reads, axes read as buttons, edges, connection
// events and the constant translation of the standard and the raw slots.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/platform/gamepad.h"

namespace {

std::vector<std::pair<int32_t, bool>> s_Events;
void Record(int32_t slot, bool connected) { s_Events.emplace_back(slot, connected); }

class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    s_Events.clear();
    Gamepad_SetConnectionCallback(Record);
  }
  void TearDown() override {
    Gamepad_SetConnectionCallback(nullptr);
    for (int32_t s = 0; s < Gamepad_SlotCount(); ++s) Gamepad_SetSlot(s, nullptr);
    Gamepad_SetSlotCount(0);
  }
};

TEST_F(Gamepad, AxisReadsThroughTheDeadZone) {
  struct Case {
    float deadZone;
    int32_t index;
    float raw;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 1, 0.1f, 0.1f},  {0.2f, 1, 0.1f, 0.0f},  {0.2f, 1, 0.6f, 0.5f},
      {0.2f, 1, -0.6f, -0.5f}, {0.2f, 0x8001, 0.6f, -0.5f}, {1.0f, 1, 1.0f, 1.0f},
      {1.0f, 1, -1.0f, -1.0f}, {1.0f, 1, 0.99f, 0.0f}, {0.0f, 7, 0.5f, 0.0f},
      {0.0f, -1, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    CGamepad pad(4, 4);
    pad.SetConnected(true);
    pad.m_axisDeadZone = c.deadZone;
    const float axes[4] = {0.0f, c.raw, 0.0f, 0.0f};
    pad.Update(nullptr, axes);
    EXPECT_FLOAT_EQ(pad.AxisValue(c.index), c.expected) << c.deadZone << " " << c.index << " " << c.raw;
  }
}

TEST_F(Gamepad, AxisReadAsButtonOnEitherSide) {
  CGamepad pad(4, 2);
  pad.SetConnected(true);
  pad.m_axisDeadZone = 0.2f;
  pad.m_buttonThreshold = 0.5f;
  struct Case {
    float raw;
    int32_t index;
    bool down;
    float value;
  };
  const Case cases[] = {{-0.1f, 0x1000, false, 0.0f}, {0.15f, 0x1000, false, 0.0f}, {0.55f, 0x1000, true, 0.55f},
                        {-0.55f, 0x3000, true, 0.55f}, {0.55f, 0x3000, false, 0.0f}, {0.9f, 0x1005, false, 0.0f}};
  for (const Case& c : cases) {
    const float axes[2] = {c.raw, 0.0f};
    pad.Update(nullptr, axes);
    EXPECT_EQ(pad.ButtonCheck(c.index), c.down) << c.raw << " " << c.index;
    EXPECT_FLOAT_EQ(pad.ButtonValue(c.index), c.value) << c.raw << " " << c.index;
  }
  // An axis index with 0x1000 in an axis read gives the button instead.
  const float buttons[4] = {0.0f, 0.75f, 0.0f, 0.0f};
  pad.Update(buttons, nullptr);
  EXPECT_FLOAT_EQ(pad.AxisValue(0x1001), 0.75f);
}

TEST_F(Gamepad, EdgesAndDisconnectWithoutRelease) {
  CGamepad pad(2, 1);
  pad.SetConnected(true);
  const float down[2] = {1.0f, 0.0f};
  const float up[2] = {0.0f, 0.0f};
  pad.Update(down, nullptr);
  EXPECT_TRUE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonCheck(0));
  pad.Update(down, nullptr);
  EXPECT_FALSE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonCheck(0));
  pad.Update(up, nullptr);
  EXPECT_TRUE(pad.ButtonReleased(0));
  pad.Update(down, nullptr);
  pad.Update(down, nullptr);
  pad.SetConnected(false);
  EXPECT_EQ(pad.ButtonCount(), 0);
  pad.SetConnected(true);
  pad.Update(up, nullptr);
  EXPECT_FALSE(pad.ButtonReleased(0));
  EXPECT_FALSE(pad.ButtonCheck(0));
}

TEST_F(Gamepad, ConnectionEventsCarryTheSlot) {
  Gamepad_SetSlotCount(3);
  CGamepad inSlot(1, 1), loose(1, 1);
  Gamepad_SetSlot(2, &inSlot);
  inSlot.SetConnected(true);
  inSlot.SetConnected(true);  // no change, no event
  loose.SetConnected(true);
  inSlot.SetConnected(false);
  Gamepad_ReportAllConnected();  // nothing connected in a slot
  inSlot.SetConnected(true);
  s_Events.clear();
  Gamepad_ReportAllConnected();
  EXPECT_EQ(s_Events, (std::vector<std::pair<int32_t, bool>>{{2, true}}));
  Gamepad_SetSlot(2, nullptr);
  s_Events.clear();
  inSlot.SetConnected(false);
  loose.SetConnected(false);
  EXPECT_EQ(s_Events, (std::vector<std::pair<int32_t, bool>>{{-1, false}, {-1, false}}));
}

TEST_F(Gamepad, ResizeKeepsThePrefixAndHatsReadMasks) {
  CGamepad pad(2, 2);
  pad.SetConnected(true);
  const float b[2] = {1.0f, 1.0f};
  pad.Update(b, nullptr);
  pad.ResizeWithHats(3, 2, 2);
  EXPECT_EQ(pad.ButtonCount(), 3);
  EXPECT_EQ(pad.HatCount(), 2);
  EXPECT_FLOAT_EQ(pad.ButtonValue(1), 1.0f);
  EXPECT_FLOAT_EQ(pad.ButtonValue(2), 0.0f);
  const int32_t hats[2] = {0, 9};
  pad.UpdateWithHats(nullptr, nullptr, hats);
  EXPECT_EQ(pad.HatValue(1), 9);
  EXPECT_EQ(pad.HatValue(2), 0);
  EXPECT_EQ(pad.HatValue(-1), 0);
}

TEST_F(Gamepad, DescriptionIsCutAndVibrationClamped) {
  CGamepad pad(1, 1);
  pad.SetDescription(std::string(600, 'x').c_str());
  EXPECT_EQ(std::string(pad.Description()).size(), 511u);
  pad.SetVibration(-1.0f, 2.0f);
  EXPECT_FLOAT_EQ(pad.VibrationLeft(), 0.0f);
  EXPECT_FLOAT_EQ(pad.VibrationRight(), 1.0f);
}

TEST_F(Gamepad, ConstantsPerSlotKind) {
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 0x8001), 12);  // A
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 0x8007), 10);  // left trigger
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 0x8008), 11);
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 0x800D), 0);   // d-pad up
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 0x8020), 0);
  EXPECT_EQ(Gamepad_MapButtonConstant(0, 5), 5);
  EXPECT_EQ(Gamepad_MapAxisConstant(3, 0x8012), 0x8001);
  EXPECT_EQ(Gamepad_MapAxisConstant(3, 0x8014), 0x8003);
  EXPECT_EQ(Gamepad_MapButtonConstant(4, 0x8009), 8);
  EXPECT_EQ(Gamepad_MapAxisConstant(4, 0x8012), 1);
  EXPECT_EQ(Gamepad_MapAxisConstant(4, 0x8002), 0x8002);
}

}  // namespace

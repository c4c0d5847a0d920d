// The SDL gamepad back end with virtual devices: a game controller fills a standard slot in the
// standard layout (bits, triggers in 10 and 11, Y upwards), a raw joystick a raw slot, and
// unplugging zeroes a pad without a release edge.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/gamepad.h"
#include "engine/platform/gamepad_mapping.h"
#include "engine/platform/sdl/sdl_gamepad.h"

namespace {

std::vector<std::pair<int32_t, bool>> s_Events;
void Record(int32_t slot, bool connected) { s_Events.emplace_back(slot, connected); }
bool s_Active = true;
bool Active() { return s_Active; }
void Quiet(const char*) {}

class SdlGamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    s_Events.clear();
    s_Active = true;
    GamepadMapping_SetLog(Quiet);
    Gamepad_SetConnectionCallback(Record);
    SdlGamepad_SetActiveQuery(Active);
    ASSERT_TRUE(SdlGamepad_Init(true)) << SDL_GetError();
  }
  void TearDown() override {
    for (int index : m_Attached) SDL_JoystickDetachVirtual(index);
    SdlGamepad_Shutdown();
    GamepadMapping_ClearDatabase();  // after the pads let go of it
    Gamepad_SetConnectionCallback(nullptr);
    SdlGamepad_SetActiveQuery(nullptr);
    GamepadMapping_SetLog(nullptr);
  }
  // A virtual game controller: SDL maps a virtual device of this kind by itself.
  int AttachController() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    m_Attached.push_back(index);
    return index;
  }
  int AttachJoystick(int axes, int buttons, int hats) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
    EXPECT_GE(index, 0) << SDL_GetError();
    m_Attached.push_back(index);
    return index;
  }
  static SDL_Joystick* Device(int index) {
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  }
  void Detach(int index) {
    SDL_JoystickDetachVirtual(index);
    m_Attached.erase(std::find(m_Attached.begin(), m_Attached.end(), index));
  }
  std::vector<int> m_Attached;
};

TEST_F(SdlGamepad, SlotCountFollowsTheRawSwitch) {
  EXPECT_EQ(Gamepad_SlotCount(), 12);
  SdlGamepad_Shutdown();
  ASSERT_TRUE(SdlGamepad_Init(false));
  EXPECT_EQ(Gamepad_SlotCount(), 4);
  const int index = AttachJoystick(2, 4, 0);
  SdlGamepad_Poll();
  SdlGamepad_Poll();
  for (int32_t s = 0; s < 4; ++s) EXPECT_FALSE(Gamepad_Slot(s)->Connected());  // raw devices stay out
  (void)index;
}

TEST_F(SdlGamepad, ControllerReadsInTheStandardLayout) {
  const int index = AttachController();
  SdlGamepad_Poll();
  EXPECT_EQ(s_Events, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
  CGamepad* pad = Gamepad_Slot(0);
  ASSERT_TRUE(pad->Connected());
  EXPECT_EQ(pad->ButtonCount(), 16);
  EXPECT_EQ(pad->GetGUID(), nullptr);
  SDL_Joystick* j = Device(index);
  ASSERT_NE(j, nullptr);
  // On a virtual controller the joystick's buttons and axes are SDL's controller ones.
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, 16384);  // pulled down
  SdlGamepad_Poll();
  EXPECT_FLOAT_EQ(pad->ButtonValue(12), 1.0f);  // A
  EXPECT_FLOAT_EQ(pad->ButtonValue(3), 1.0f);   // d-pad right
  EXPECT_FLOAT_EQ(pad->ButtonValue(4), 1.0f);   // start
  EXPECT_FLOAT_EQ(pad->ButtonValue(13), 0.0f);
  EXPECT_FLOAT_EQ(pad->ButtonValue(10), 0.99609375f);  // left trigger, 255/256
  EXPECT_FLOAT_EQ(pad->ButtonValue(11), 0.0f);
  EXPECT_TRUE(pad->ButtonPressed(Gamepad_MapButtonConstant(0, 0x8001)));
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxisConstant(0, 0x8011)), -1.0f);
  EXPECT_FLOAT_EQ(pad->AxisValue(1), 0.999969482421875f);  // up is positive inside
  EXPECT_LT(pad->AxisValue(Gamepad_MapAxisConstant(0, 0x8012)), -0.99f);  // and negative for scripts
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxisConstant(0, 0x8014)), 0.5f);

  // While the window is inactive the values stand.
  s_Active = false;
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
  SdlGamepad_Poll();
  EXPECT_TRUE(pad->ButtonCheck(12));
  s_Active = true;

  // Unplugged with A held: values zeroed, no released edge afterwards.
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SdlGamepad_Poll();
  s_Events.clear();
  Detach(index);
  SdlGamepad_Poll();
  EXPECT_EQ(s_Events, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
  EXPECT_FALSE(pad->Connected());
  EXPECT_FALSE(pad->ButtonReleased(12));
  EXPECT_FALSE(pad->ButtonCheck(12));
  EXPECT_STREQ(pad->Description(), "");
}

TEST_F(SdlGamepad, RawJoystickFillsARawSlotAndReturnsToIt) {
  const int index = AttachJoystick(3, 6, 1);
  SdlGamepad_Poll();
  EXPECT_EQ(s_Events, (std::vector<std::pair<int32_t, bool>>{{4, true}}));
  CGamepad* pad = Gamepad_Slot(4);
  EXPECT_EQ(pad->ButtonCount(), 6);
  EXPECT_EQ(pad->AxisCount(), 3);
  EXPECT_EQ(pad->HatCount(), 1);
  ASSERT_NE(pad->GetGUID(), nullptr);
  SDL_Joystick* j = Device(index);
  SDL_JoystickSetVirtualButton(j, 5, 1);
  SDL_JoystickSetVirtualAxis(j, 1, 16384);  // raw slots keep SDL's own sign
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFTUP);
  SdlGamepad_Poll();
  EXPECT_TRUE(pad->ButtonCheck(Gamepad_MapButtonConstant(4, 5)));
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxisConstant(4, 0x8012)), 0.5f);
  EXPECT_EQ(pad->HatValue(0), 9);
  uint32_t x = 0, y = 0, buttons = 0;
  ASSERT_TRUE(SdlGamepad_LegacyJoystick(0, &x, &y, &buttons));
  EXPECT_EQ(buttons, 1u << 5);
  EXPECT_EQ(y, 16384u + 32768u);
  EXPECT_FALSE(SdlGamepad_LegacyJoystick(1, &x, &y, &buttons));

  Detach(index);
  SdlGamepad_Poll();
  EXPECT_FALSE(pad->Connected());
  AttachJoystick(2, 2, 0);
  SdlGamepad_Poll();
  EXPECT_TRUE(Gamepad_Slot(4)->Connected());
}

TEST_F(SdlGamepad, MappedRawJoystickReadsTheMappedLayout) {
  const int index = AttachJoystick(2, 4, 0);
  SdlGamepad_Poll();
  // A mapping added for this device's GUID takes effect when it is plugged in again.
  const std::string line = std::string(Gamepad_Slot(4)->GetGUID()) + ",Mapped pad,a:b3,start:b0,leftx:a1,";
  ParseGamepadMapping(line.c_str(), line.size());
  Detach(index);
  SdlGamepad_Poll();
  const int again = AttachJoystick(2, 4, 0);
  SdlGamepad_Poll();
  CGamepad* pad = Gamepad_Slot(4);
  ASSERT_NE(pad->Mapping(), nullptr);
  EXPECT_STREQ(pad->Description(), "Mapped pad");
  SDL_Joystick* j = Device(again);
  SDL_JoystickSetVirtualButton(j, 3, 1);
  SDL_JoystickSetVirtualButton(j, 1, 1);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SdlGamepad_Poll();
  EXPECT_EQ(pad->ButtonCount(), 17 + 2);  // raw buttons 1 and 2 follow the mapped ones
  EXPECT_TRUE(pad->ButtonCheck(Gamepad_MapButtonConstant(4, 0x8001)));  // a
  EXPECT_FALSE(pad->ButtonCheck(Gamepad_MapButtonConstant(4, 0x800A)));  // start
  EXPECT_TRUE(pad->ButtonCheck(17));
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxisConstant(4, 0x8011)), -1.0f);
}

}  // namespace

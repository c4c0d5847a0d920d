// The input state's two halves: edges across frames, the current key, the keyboard string, the
// key map, the sided Shift keys, mouse buttons and touch contacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/input_state.h"

namespace {

class InputState : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Init();
    for (int32_t side = 0; side < 2; ++side) Input_SetShiftSide(side, false);
    for (int32_t id = 1; id <= 20; ++id) Input_OnPointerUp(id, 0, 0);
    IO_UpdateFrame();
    IO_UpdateFrame();
  }
  // held, pressed, released of a key this frame as "hpr" with '-' for clear flags.
  static std::string Flags(int32_t key) {
    std::string s;
    s += IO_KeyDown(key) ? 'h' : '-';
    s += IO_KeyPressed(key) ? 'p' : '-';
    s += IO_KeyReleased(key) ? 'r' : '-';
    return s;
  }
  static std::string Button(int32_t button, int32_t device = 0) {
    std::string s;
    s += IO_Button_Down(button, device) ? 'h' : '-';
    s += IO_Button_Pressed(button, device) ? 'p' : '-';
    s += IO_Button_Released(button, device) ? 'r' : '-';
    return s;
  }
};

TEST_F(InputState, KeyEdgesAcrossFrames) {
  struct Step {
    const char* name;
    void (*between)();  // what arrives before the frame
    const char* flags;  // of key A in that frame
  };
  const Step steps[] = {
      {"down", [] { Input_OnKeyDown('A', false); }, "hp-"},
      {"still held", [] {}, "h--"},
      {"repeat: no new pressed edge", [] { Input_OnKeyDown('A', true); }, "h--"},
      {"up", [] { Input_OnKeyUp('A'); }, "--r"},
      {"idle", [] {}, "---"},
      {"down and up between two frames", [] { Input_OnKeyDown('A', false); Input_OnKeyUp('A'); }, "-pr"},
      {"a repeat as the first message still makes no edge", [] { Input_OnKeyDown('A', true); }, "h--"},
  };
  for (const Step& s : steps) {
    s.between();
    IO_UpdateFrame();
    EXPECT_EQ(Flags('A'), s.flags) << s.name;
  }
}

TEST_F(InputState, KeyboardCheckRulesForNoKeyAnyKeyAndOutOfRange) {
  Input_OnKeyDown('B', false);
  Input_OnKeyUp('B');
  IO_UpdateFrame();
  // Released in this frame, held nowhere: "no key" is true, "any key" false.
  EXPECT_TRUE(Keyboard_Check(0));
  EXPECT_FALSE(Keyboard_Check(1));
  EXPECT_TRUE(Keyboard_CheckPressed(1));
  EXPECT_TRUE(Keyboard_CheckReleased('B'));
  EXPECT_FALSE(Keyboard_CheckPressed(300));
  EXPECT_FALSE(Keyboard_Check(-1));
  Input_OnKeyDown('C', false);
  IO_UpdateFrame();
  EXPECT_FALSE(Keyboard_Check(0));
  EXPECT_TRUE(Keyboard_Check(1));
  EXPECT_TRUE(Keyboard_Check('C'));
}

TEST_F(InputState, TheCurrentKeyFallsBackToTheKeyPressedBefore) {
  Input_OnKeyDown('A', false);
  Input_OnKeyDown('B', false);
  IO_UpdateFrame();
  EXPECT_EQ(IO_GetCurrentKey(), 'B');
  EXPECT_EQ(IO_GetLastKey(), 'B');
  Input_OnKeyUp('B');
  IO_UpdateFrame();
  EXPECT_EQ(IO_GetCurrentKey(), 'A');
  Input_OnKeyUp('A');
  IO_UpdateFrame();
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_EQ(IO_GetLastKey(), 'B');
}

TEST_F(InputState, TheKeyMapTranslatesIncomingCodes) {
  IO_SetKeyMap(65, 66);
  EXPECT_EQ(IO_MapKey(65), 66);
  EXPECT_EQ(IO_MapKey(300), 300);
  Input_OnKeyDown(65, false);
  IO_UpdateFrame();
  EXPECT_TRUE(IO_KeyDown(66));
  EXPECT_FALSE(IO_KeyDown(65));
  IO_ResetKeyMap();
  EXPECT_EQ(IO_MapKey(65), 65);
  IO_SetKeyMap(70, 400);  // a mapping out of range drops the key
  Input_OnKeyDown(70, false);
  IO_UpdateFrame();
  EXPECT_FALSE(IO_KeyDown(70));
  EXPECT_FALSE(IO_KeyPressed(400 % 256));
}

TEST_F(InputState, SidedModifiersRecordTheGenericCodeAndTheirSide) {
  struct Case {
    int32_t sided;
    int32_t generic;
    int32_t other;  // the other side, which stays clear
  };
  for (const Case& c : {Case{VKEY_LSHIFT, VKEY_SHIFT, VKEY_RSHIFT}, Case{VKEY_RSHIFT, VKEY_SHIFT, VKEY_LSHIFT},
                        Case{VKEY_LCONTROL, VKEY_CONTROL, VKEY_RCONTROL}, Case{VKEY_RCONTROL, VKEY_CONTROL, VKEY_LCONTROL},
                        Case{VKEY_LALT, VKEY_ALT, VKEY_RALT}, Case{VKEY_RALT, VKEY_ALT, VKEY_LALT}}) {
    Input_KeyEvent(c.sided, true, false);
    IO_UpdateFrame();
    EXPECT_EQ(Flags(c.generic), "hp-") << c.sided;
    EXPECT_EQ(Flags(c.sided), "hp-") << c.sided;
    EXPECT_EQ(Flags(c.other), "---") << c.sided;
    IO_UpdateFrame();
    EXPECT_EQ(Flags(c.sided), "h--") << c.sided;
    Input_KeyEvent(c.sided, false, false);
    IO_UpdateFrame();
    EXPECT_EQ(Flags(c.generic), "--r") << c.sided;
    EXPECT_EQ(Flags(c.sided), "--r") << c.sided;
    IO_UpdateFrame();
    EXPECT_EQ(Flags(c.sided), "---") << c.sided;
  }
}

TEST_F(InputState, TheKeyboardStringKeepsItsLimitAndControlCharacters) {
  IO_SetKeyboardString("");
  for (uint32_t c : {uint32_t{'a'}, uint32_t{'b'}, 9u, 13u, uint32_t{'c'}, 8u}) Input_OnChar(c);
  IO_UpdateFrame();
  EXPECT_STREQ(IO_GetKeyboardString(), "ab");
  EXPECT_EQ(IO_GetLastChar(), 8);
  IO_SetKeyboardString("");
  Input_OnChar(8);  // backspace on an empty string
  IO_UpdateFrame();
  EXPECT_STREQ(IO_GetKeyboardString(), "");

  // Typing past 1,023 characters cuts the string back to its last character first.
  for (int32_t i = 0; i < 1022; ++i) Input_OnChar('x');
  Input_OnChar('y');
  EXPECT_EQ(IO_KeyboardStringLength(), 1023);
  Input_OnChar('z');
  IO_UpdateFrame();
  EXPECT_STREQ(IO_GetKeyboardString(), "yz");

  Input_OnText("\xC3\xA9\xE2\x82\xAC");  // two characters beyond ASCII
  IO_UpdateFrame();
  EXPECT_STREQ(IO_GetKeyboardString(), "yz\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(IO_GetLastChar(), 0x20AC);
}

TEST_F(InputState, SettingTheKeyboardStringKeepsTheFirst1024Characters) {
  std::string text;
  for (int32_t i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  IO_SetKeyboardString(text.c_str());
  EXPECT_EQ(IO_KeyboardStringLength(), 1024);
  EXPECT_EQ(std::string(IO_GetKeyboardString()), text.substr(0, 1024));
  IO_UpdateFrame();  // the pending half holds it too
  EXPECT_EQ(std::string(IO_GetKeyboardString()), text.substr(0, 1024));
  IO_SetKeyboardString(nullptr);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  IO_SetLastChar(0xE9);  // a signed byte
  EXPECT_EQ(IO_GetLastChar(), -23);
}

TEST_F(InputState, MouseButtonEdges) {
  Input_OnMouseDown(1, 5, 6);
  IO_UpdateFrame();
  EXPECT_EQ(Button(1), "hp-");
  EXPECT_EQ(IO_GetButton(0), 1);
  EXPECT_EQ(Input_PointerTable()[0].state, POINTER_DOWN);
  Input_OnMouseUp(1, 5, 6);
  IO_UpdateFrame();
  EXPECT_EQ(Button(1), "--r");
  EXPECT_EQ(IO_GetButton(0), 0);
  EXPECT_EQ(IO_GetLastButton(0), 1);
  // A click between two frames shows only released.
  Input_OnMouseDown(2, 0, 0);
  Input_OnMouseUp(2, 0, 0);
  IO_UpdateFrame();
  EXPECT_EQ(Button(2), "--r");
  Input_OnMouseDown(3, 0, 0);
  IO_UpdateFrame();
  EXPECT_TRUE(Mouse_CheckButton(-1, 0));
  EXPECT_FALSE(Mouse_CheckButton(0, 0));
  EXPECT_TRUE(Mouse_CheckButton(3, 0));
  EXPECT_FALSE(Mouse_CheckButton(6, 0));
  Input_OnWheelUp();
  Input_OnMouseMove(-4, 70);
  IO_UpdateFrame();
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_FALSE(IO_WheelDown(0));
  EXPECT_EQ(IO_DeviceX(0), -4);
  EXPECT_EQ(IO_DeviceY(0), 70);
  IO_UpdateFrame();
  EXPECT_FALSE(IO_WheelUp(0));
}

TEST_F(InputState, ClearingKeepsNoEdgesAndKeyboardClearWaitsForTheNextKeyDown) {
  Input_OnKeyDown('K', false);
  Input_OnMouseDown(1, 0, 0);
  IO_UpdateFrame();
  IO_ClearKeyboard();
  IO_ClearDevice(0);
  IO_UpdateFrame();
  EXPECT_EQ(Flags('K'), "---");
  EXPECT_EQ(Button(1), "---");
  Input_OnKeyUp('K');  // the release after the clear still arrives
  Input_OnKeyDown('L', false);
  IO_UpdateFrame();
  IO_ClearKey('L');
  EXPECT_EQ(Flags('L'), "---");
  IO_UpdateFrame();
  EXPECT_EQ(Flags('L'), "---");
  Input_OnKeyDown('L', true);  // auto-repeat brings it back
  IO_UpdateFrame();
  EXPECT_EQ(Flags('L'), "h--");
}

TEST_F(InputState, TouchContactsDriveTheirDevicesAndTheTableKeepsTheRest) {
  Input_OnMouseUp(1, 0, 0);  // entry 0 stays with the mouse
  IO_UpdateFrame();
  // Entry 0 is free, so the first contacts take entries 0, 1, 2, 3 ...
  for (int32_t id = 1; id <= 11; ++id) Input_OnPointerDown(id, id * 10, id * 20);
  EXPECT_EQ(Input_PointerTable()[10].id, 11);  // the eleventh contact is tracked ...
  IO_UpdateFrame();
  EXPECT_EQ(Button(1, 3), "hp-");
  EXPECT_EQ(IO_DeviceX(3), 40);
  EXPECT_EQ(IO_DeviceY(3), 80);
  Input_OnPointerUpdate(4, 99, 98);
  EXPECT_EQ(IO_DeviceX(3), 99);  // at once, not at the next frame
  EXPECT_EQ(Input_PointerTable()[3].state, POINTER_MOVED);
  Input_OnPointerUp(4, 99, 98);
  IO_UpdateFrame();
  EXPECT_EQ(Button(1, 3), "--r");
  EXPECT_EQ(Input_PointerTable()[3].state, POINTER_FREE);
  Input_TakePointerSnapshot();
  EXPECT_EQ(Input_PointerSnapshot()[10].id, 11);
  Input_OnPointerUpdate(42, 1, 1);  // an unknown contact changes nothing
  EXPECT_EQ(Input_PointerTable()[11].state, POINTER_FREE);
}

}  // namespace

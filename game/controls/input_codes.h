// The input codes a binding array holds: what the control scripts, glyphs and menus compare.
#pragma once

namespace controls {

constexpr double kUnbound = -99999;   // never held, never pressed
constexpr double kAnyKey = -100000;  // any keyboard key (keyboard scheme)

// Mouse buttons (keyboard scheme); every other keyboard code is a virtual-key code.
constexpr double kMouseLeft = 1;
constexpr double kMouseRight = 2;
constexpr double kMouseMiddle = 3;

// Gamepad buttons.
constexpr double kPadFaceDown = 32769;
constexpr double kPadFaceRight = 32770;
constexpr double kPadFaceLeft = 32771;
constexpr double kPadFaceUp = 32772;
constexpr double kPadShoulderL = 32773;
constexpr double kPadShoulderR = 32774;
constexpr double kPadTriggerL = 32775;
constexpr double kPadTriggerR = 32776;
constexpr double kPadBack = 32777;
constexpr double kPadStart = 32778;
constexpr double kPadStickL = 32779;
constexpr double kPadStickR = 32780;
constexpr double kPadUp = 32781;
constexpr double kPadDown = 32782;
constexpr double kPadLeft = 32783;
constexpr double kPadRight = 32784;

// Stick directions (right stick down is 99970, not 9997).
constexpr double kLeftStickLeft = 9990;
constexpr double kLeftStickRight = 9991;
constexpr double kLeftStickUp = 9992;
constexpr double kLeftStickDown = 9993;
constexpr double kRightStickLeft = 9994;
constexpr double kRightStickRight = 9995;
constexpr double kRightStickUp = 9996;
constexpr double kRightStickDown = 99970;

// Gamepad axes: horizontal positive to the right, vertical positive downwards.
constexpr double kAxisLeftH = 32785;
constexpr double kAxisLeftV = 32786;
constexpr double kAxisRightH = 32787;
constexpr double kAxisRightV = 32788;

}  // namespace controls

// Gamepads over SDL: game controllers fill slots 0-3 in the standard (XInput) layout, raw
// joysticks and any further controllers slots 4-11 in their own layout or through a mapping.
#pragma once
#include <cstdint>

// Starts SDL's controller support and makes the slots: 4, or 12 with raw joysticks on.
bool SdlGamepad_Init(bool rawJoysticks);
void SdlGamepad_Shutdown();
// Picks up plugged and unplugged devices and reads every connected one; once per input step.
void SdlGamepad_Poll();
// Slots 0-3 are read only while the main window is active; tests set the query.
void SdlGamepad_SetActiveQuery(bool (*active)());
// The old two-joystick view: the n-th attached device (0 or 1), axes 0..65535 centred at 32767.
bool SdlGamepad_LegacyJoystick(int32_t n, uint32_t* x, uint32_t* y, uint32_t* buttons);

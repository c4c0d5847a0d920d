// The gamepad built-ins: script bindings over the platform's gamepad slots and mapping database.
#pragma once
#include <cstdint>

// Registers the 29 gamepad functions, fills the mapping database (embedded text, then
// "gamecontrollerdb.txt", then SDL_GAMECONTROLLERCONFIG) and installs the connection events.
void RegisterGamepadFunctions();
// Mappings read from a file in the save area, else the program directory; how many were added.
int32_t GamepadMapping_AddFromFile(const char* name);
// The "gamepad discovered" / "gamepad lost" system events.
void GamepadBuiltins_OnConnection(int32_t slot, bool connected);

// SDL keys as the engine's virtual-key codes (0-255; 0 for a key without one).
#pragma once
#include <cstdint>

#include <SDL2/SDL_keyboard.h>

// Letters, digits and the other character keys go by the key code (the layout's meaning), the
// rest by the scan code; the modifiers answer their sided codes.
int32_t SdlKeys_ToVirtual(SDL_Keycode key, SDL_Scancode scan);
// The SDL scan code of a virtual key, for asking SDL's keyboard state; SDL_SCANCODE_UNKNOWN if none.
SDL_Scancode SdlKeys_ScanOf(int32_t vk);

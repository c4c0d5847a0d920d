// The SDL-to-virtual-key table.
#include "engine/platform/sdl/sdl_keys.h"

namespace {

struct ScanEntry {
  SDL_Scancode scan;
  int32_t vk;
};

// Keys that stay where they are whatever the layout says they mean.
constexpr ScanEntry kScans[] = {
    {SDL_SCANCODE_BACKSPACE, 8},      {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},        {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},        {SDL_SCANCODE_SPACE, 32},        {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},      {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},          {SDL_SCANCODE_UP, 38},           {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},          {SDL_SCANCODE_SELECT, 41},       {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_PRINTSCREEN, 44},   {SDL_SCANCODE_INSERT, 45},       {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_HELP, 47},          {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},   {SDL_SCANCODE_SLEEP, 95},        {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_1, 97},          {SDL_SCANCODE_KP_2, 98},         {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},         {SDL_SCANCODE_KP_5, 101},        {SDL_SCANCODE_KP_6, 102},
    {SDL_SCANCODE_KP_7, 103},         {SDL_SCANCODE_KP_8, 104},        {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_KP_MULTIPLY, 106},  {SDL_SCANCODE_KP_PLUS, 107},     {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},    {SDL_SCANCODE_KP_DIVIDE, 111},   {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_F1, 112},           {SDL_SCANCODE_F2, 113},          {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},           {SDL_SCANCODE_F5, 116},          {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},           {SDL_SCANCODE_F8, 119},          {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},          {SDL_SCANCODE_F11, 122},         {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},          {SDL_SCANCODE_F14, 125},         {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127},          {SDL_SCANCODE_F17, 128},         {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130},          {SDL_SCANCODE_F20, 131},         {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133},          {SDL_SCANCODE_F23, 134},         {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},  {SDL_SCANCODE_LSHIFT, 160},
    {SDL_SCANCODE_RSHIFT, 161},       {SDL_SCANCODE_LCTRL, 162},       {SDL_SCANCODE_RCTRL, 163},
    {SDL_SCANCODE_LALT, 164},         {SDL_SCANCODE_RALT, 165},        {SDL_SCANCODE_AUDIONEXT, 176},
    {SDL_SCANCODE_AUDIOPREV, 177},    {SDL_SCANCODE_AUDIOSTOP, 178},   {SDL_SCANCODE_AUDIOPLAY, 179},
    {SDL_SCANCODE_MUTE, 173},         {SDL_SCANCODE_VOLUMEDOWN, 174},  {SDL_SCANCODE_VOLUMEUP, 175},
};

// The punctuation keys of a US layout by the character they type.
struct KeyEntry {
  SDL_Keycode key;
  int32_t vk;
};
constexpr KeyEntry kPunctuation[] = {
    {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187}, {SDLK_COMMA, 188},        {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},    {SDLK_SLASH, 191},  {SDLK_BACKQUOTE, 192},    {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},
};

}  // namespace

int32_t SdlKeys_ToVirtual(SDL_Keycode key, SDL_Scancode scan) {
  for (const ScanEntry& e : kScans)
    if (e.scan == scan) return e.vk;
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<int32_t>(key - SDLK_a) + 'A';
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<int32_t>(key - SDLK_0) + '0';
  for (const KeyEntry& e : kPunctuation)
    if (e.key == key) return e.vk;
  // A layout whose letter keys type something else: the key's place on a US board.
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return static_cast<int32_t>(scan - SDL_SCANCODE_A) + 'A';
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return static_cast<int32_t>(scan - SDL_SCANCODE_1) + '1';
  if (scan == SDL_SCANCODE_0) return '0';
  return 0;
}

SDL_Scancode SdlKeys_ScanOf(int32_t vk) {
  // Generic modifiers ask for the left key; callers that care ask both sides.
  if (vk == 16) vk = 160;
  if (vk == 17) vk = 162;
  if (vk == 18) vk = 164;
  for (const ScanEntry& e : kScans)
    if (e.vk == vk && e.scan != SDL_SCANCODE_KP_ENTER) return e.scan;
  if (vk >= 'A' && vk <= 'Z') return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(SDLK_a + (vk - 'A')));
  if (vk >= '0' && vk <= '9') return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(SDLK_0 + (vk - '0')));
  for (const KeyEntry& e : kPunctuation)
    if (e.vk == vk) return SDL_GetScancodeFromKey(e.key);
  return SDL_SCANCODE_UNKNOWN;
}

// The SDL gamepad back end: device arrival and loss, and the per-step reads into the slots.
#include "engine/platform/sdl/sdl_gamepad.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/platform/gamepad.h"
#include "engine/platform/gamepad_mapping.h"
#include "engine/platform/sdl/sdl_window.h"

namespace {

constexpr int32_t kSlotTotal = GAMEPAD_STANDARD_SLOTS + GAMEPAD_RAW_SLOTS;
constexpr int32_t kMaxRawButtons = 128;
constexpr int32_t kMaxRawAxes = 40;
constexpr int32_t kMaxRawHats = 16;

struct Device {
  SDL_JoystickID id = -1;  // -1: the slot has no device
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  float sentLeft = 0.0f;
  float sentRight = 0.0f;
};

bool s_Started = false;
bool s_Raw = false;
Device s_Devices[kSlotTotal];
bool (*s_Active)() = nullptr;

bool MainWindowActive() {
  if (s_Active) return s_Active();
  return SdlWindow_Get() && SdlWindow_HasFocus();
}

bool Opened(SDL_JoystickID id) {
  for (const Device& d : s_Devices)
    if (d.id == id) return true;
  return false;
}

void Close(int32_t slot) {
  Device& d = s_Devices[slot];
  if (d.controller) SDL_GameControllerClose(d.controller);
  else if (d.joystick) SDL_JoystickClose(d.joystick);
  d = Device{};
  if (CGamepad* pad = Gamepad_Slot(slot)) {
    pad->SetDescription("");
    pad->SetConnected(false);
  }
}

int32_t FreeSlot(int32_t first, int32_t last) {
  for (int32_t s = first; s < last && s < Gamepad_SlotCount(); ++s)
    if (s_Devices[s].id < 0) return s;
  return -1;
}

void OpenDevice(int32_t index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (id < 0 || Opened(id)) return;
  int32_t slot = SDL_IsGameController(index) ? FreeSlot(0, GAMEPAD_STANDARD_SLOTS) : -1;
  if (slot >= 0) {
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (!controller) return;
    Device& d = s_Devices[slot];
    d.id = id;
    d.controller = controller;
    d.joystick = SDL_GameControllerGetJoystick(controller);
    CGamepad* pad = Gamepad_Slot(slot);
    const char* name = SDL_GameControllerName(controller);
    pad->SetDescription(name ? name : "SDL game controller");
    pad->SetConnected(true);  // controllers are connected when found, as the standard pads are
    return;
  }
  if (!s_Raw) return;
  slot = FreeSlot(GAMEPAD_STANDARD_SLOTS, kSlotTotal);
  if (slot < 0) return;  // more devices than slots: never read
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) return;
  Device& d = s_Devices[slot];
  d.id = id;
  d.joystick = joystick;
  CGamepad* pad = Gamepad_Slot(slot);
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
  pad->SetGUID(guid.data);
  if (const GamepadMapping* m = pad->Mapping()) {
    pad->SetDescription(m->name ? m->name : "");
  } else {
    const char* name = SDL_JoystickName(joystick);
    pad->SetDescription(name ? name : "");
  }
  // Raw devices become connected at their first good read.
}

void ReadStandard(int32_t slot) {
  Device& d = s_Devices[slot];
  CGamepad* pad = Gamepad_Slot(slot);
  if (!pad || !pad->Connected()) return;
  // Bit order of the standard layout; bits 10 and 11 carry the triggers.
  static const SDL_GameControllerButton kBits[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,    SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,       SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y};
  float buttons[16];
  for (int32_t k = 0; k < 16; ++k)
    buttons[k] = kBits[k] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(d.controller, kBits[k])
                     ? 1.0f
                     : 0.0f;
  // Triggers as the standard pad's bytes: 0..255 over 256.
  const auto trigger = [&](SDL_GameControllerAxis axis) {
    int32_t v = SDL_GameControllerGetAxis(d.controller, axis);
    if (v < 0) v = 0;
    return static_cast<float>(v >> 7) * 0.00390625f;
  };
  buttons[10] = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  buttons[11] = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // SDL's Y grows downwards, the standard layout's upwards.
  const auto thumb = [&](SDL_GameControllerAxis axis, bool flip) {
    int32_t v = SDL_GameControllerGetAxis(d.controller, axis);
    if (flip) v = v == -32768 ? 32767 : -v;
    return static_cast<float>(v) * 3.0517578125e-05f;
  };
  float axes[4] = {thumb(SDL_CONTROLLER_AXIS_LEFTX, false), thumb(SDL_CONTROLLER_AXIS_LEFTY, true),
                   thumb(SDL_CONTROLLER_AXIS_RIGHTX, false), thumb(SDL_CONTROLLER_AXIS_RIGHTY, true)};
  pad->Update(buttons, axes);
  if (pad->VibrationLeft() != d.sentLeft || pad->VibrationRight() != d.sentRight) {
    d.sentLeft = pad->VibrationLeft();
    d.sentRight = pad->VibrationRight();
    SDL_GameControllerRumble(d.controller, static_cast<Uint16>(d.sentLeft * 65535.0f),
                             static_cast<Uint16>(d.sentRight * 65535.0f), d.sentLeft + d.sentRight > 0.0f ? 0xFFFFFFFFu : 0);
  }
}

void ReadRaw(int32_t slot) {
  Device& d = s_Devices[slot];
  CGamepad* pad = Gamepad_Slot(slot);
  if (!pad) return;
  const int32_t nb = SDL_min(SDL_JoystickNumButtons(d.joystick), kMaxRawButtons);
  const int32_t na = SDL_min(SDL_JoystickNumAxes(d.joystick), kMaxRawAxes);
  const int32_t nh = SDL_min(SDL_JoystickNumHats(d.joystick), kMaxRawHats);
  float buttons[kMaxRawButtons];
  float axes[kMaxRawAxes];
  int32_t hats[kMaxRawHats];
  for (int32_t i = 0; i < nb; ++i) buttons[i] = SDL_JoystickGetButton(d.joystick, i) ? 1.0f : 0.0f;
  for (int32_t i = 0; i < na; ++i) axes[i] = static_cast<float>(SDL_JoystickGetAxis(d.joystick, i)) * 3.0517578125e-05f;
  // SDL's hat bits are the pad's masks: 1 up, 2 right, 4 down, 8 left.
  for (int32_t i = 0; i < nh; ++i) hats[i] = SDL_JoystickGetHat(d.joystick, i) & 0xF;
  if (const GamepadMapping* mapping = pad->Mapping()) {
    float* mb = nullptr;
    float* ma = nullptr;
    int32_t mbc = 0, mac = 0;
    GamepadMapping_Apply(mapping, axes, na, buttons, nb, hats, nh, &mb, &mbc, &ma, &mac);
    pad->Resize(mbc, mac);
    pad->Update(mb, ma);
    free(mb);
    free(ma);
  } else {
    pad->ResizeWithHats(nb, na, nh);
    pad->UpdateWithHats(buttons, axes, hats);
  }
  pad->SetConnected(true);
}

}  // namespace

bool SdlGamepad_Init(bool rawJoysticks) {
  if (s_Started) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) return false;
  s_Started = true;
  s_Raw = rawJoysticks;
  Gamepad_SetSlotCount(rawJoysticks ? kSlotTotal : GAMEPAD_STANDARD_SLOTS);
  for (int32_t s = 0; s < Gamepad_SlotCount(); ++s)
    Gamepad_SetSlot(s, s < GAMEPAD_STANDARD_SLOTS ? new CGamepad(16, 4) : new CGamepad(kMaxRawButtons, kMaxRawAxes));
  for (Device& d : s_Devices) d = Device{};
  SdlGamepad_Poll();
  return true;
}

void SdlGamepad_Shutdown() {
  if (!s_Started) return;
  for (int32_t s = 0; s < kSlotTotal; ++s) {
    Device& d = s_Devices[s];
    if (d.controller) SDL_GameControllerClose(d.controller);
    else if (d.joystick) SDL_JoystickClose(d.joystick);
    d = Device{};
  }
  for (int32_t s = 0; s < Gamepad_SlotCount(); ++s) {
    delete Gamepad_Slot(s);
    Gamepad_SetSlot(s, nullptr);
  }
  Gamepad_SetSlotCount(0);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  s_Started = false;
}

void SdlGamepad_SetActiveQuery(bool (*active)()) { s_Active = active; }

void SdlGamepad_Poll() {
  if (!s_Started) return;
  SDL_JoystickUpdate();  // also finds devices plugged in since the last step
  for (int32_t s = 0; s < kSlotTotal; ++s) {
    if (s_Devices[s].id >= 0 && !SDL_JoystickGetAttached(s_Devices[s].joystick)) Close(s);
  }
  const int32_t count = SDL_NumJoysticks();
  for (int32_t i = 0; i < count; ++i) OpenDevice(i);
  const bool active = MainWindowActive();
  for (int32_t s = 0; s < kSlotTotal; ++s) {
    if (s_Devices[s].id < 0) continue;
    if (s < GAMEPAD_STANDARD_SLOTS) {
      if (active) ReadStandard(s);
    } else {
      ReadRaw(s);
    }
  }
}

bool SdlGamepad_LegacyJoystick(int32_t n, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  if (!s_Started || n < 0 || n > 1) return false;
  int32_t seen = 0;
  for (int32_t i = 0; i < SDL_NumJoysticks(); ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    if (!joystick) continue;  // not opened by us
    if (seen++ != n) continue;
    *x = static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, 0) + 32768);
    *y = static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, 1) + 32768);
    uint32_t bits = 0;
    const int32_t nb = SDL_min(SDL_JoystickNumButtons(joystick), 32);
    for (int32_t b = 0; b < nb; ++b)
      if (SDL_JoystickGetButton(joystick, b)) bits |= 1u << b;
    *buttons = bits;
    return true;
  }
  return false;
}

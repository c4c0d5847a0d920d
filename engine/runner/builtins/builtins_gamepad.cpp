// The gamepad family: gamepad_* built-ins, the mapping database's start-up fill and the
// connection events scripts receive.
#include "engine/runner/builtins/builtins_gamepad.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/io/file_access.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/gamepad_mapping.h"
#include "engine/runner/rooms/frame_step.h"

namespace {

constexpr int32_t kSystemEvent = 75;

#define GAMEPAD_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The pad of argument 0, or null for an invalid slot.
CGamepad* PadArg(int argc, RValue* args, int32_t* slot = nullptr) {
  if (argc < 1) return nullptr;
  const int32_t s = Arg_GetInt32(args, 0);
  if (slot) *slot = s;
  return Gamepad_Slot(s);
}

void Number(RValue& result, double d) { RValueFromReal(&result, d); }

void String(RValue& result, const char* text) { RValueSetString(&result, text); }

void TakeString(RValue& result, char* text) {
  String(result, text);
  free(text);
}

// This platform always has its standard pads, so the missing-library warning never fires.
GAMEPAD_BUILTIN(F_IsSupported) { Number(result, 1); }
GAMEPAD_BUILTIN(F_DeviceCount) { Number(result, Gamepad_SlotCount()); }
GAMEPAD_BUILTIN(F_IsConnected) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->Connected() ? 1 : 0);
}
GAMEPAD_BUILTIN(F_GetDescription) {
  CGamepad* pad = PadArg(argc, args);
  String(result, pad ? pad->Description() : "");
}
GAMEPAD_BUILTIN(F_GetThreshold) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->m_buttonThreshold);
}
GAMEPAD_BUILTIN(F_SetThreshold) {
  Number(result, 0);
  CGamepad* pad = PadArg(argc, args);
  if (!pad || !Builtin_HasArgs(argc, 2)) return;
  const float v = Arg_GetFloat(args, 1);
  if (!(v >= 0.0f && v <= 1.0f)) {
    Error_Raise("Button threshold is outside the accepted range");
    return;
  }
  pad->m_buttonThreshold = v;
}
GAMEPAD_BUILTIN(F_GetDeadzone) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->m_axisDeadZone);
}
GAMEPAD_BUILTIN(F_SetDeadzone) {
  Number(result, 0);
  CGamepad* pad = PadArg(argc, args);
  if (!pad || !Builtin_HasArgs(argc, 2)) return;
  const float v = Arg_GetFloat(args, 1);
  if (!(v >= 0.0f && v <= 1.0f)) {
    Error_Raise("Axis dead zone is outside the accepted range");
    return;
  }
  pad->m_axisDeadZone = v;
}
GAMEPAD_BUILTIN(F_ButtonCount) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->ButtonCount());
}
GAMEPAD_BUILTIN(F_AxisCount) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->AxisCount());
}
GAMEPAD_BUILTIN(F_HatCount) {
  Number(result, 0);
  if (CGamepad* pad = PadArg(argc, args)) Number(result, pad->HatCount());
}

enum class ButtonRead { Check, Pressed, Released, Value };
void ReadButton(RValue& result, int argc, RValue* args, ButtonRead how) {
  Number(result, 0);
  int32_t slot = -1;
  CGamepad* pad = PadArg(argc, args, &slot);
  if (!pad || !Builtin_HasArgs(argc, 2)) return;
  const int32_t c = Gamepad_MapButtonConstant(slot, Arg_GetInt32(args, 1));
  switch (how) {
    case ButtonRead::Check: Number(result, pad->ButtonCheck(c) ? 1 : 0); break;
    case ButtonRead::Pressed: Number(result, pad->ButtonPressed(c) ? 1 : 0); break;
    case ButtonRead::Released: Number(result, pad->ButtonReleased(c) ? 1 : 0); break;
    case ButtonRead::Value: Number(result, pad->ButtonValue(c)); break;
  }
}
GAMEPAD_BUILTIN(F_ButtonCheck) { ReadButton(result, argc, args, ButtonRead::Check); }
GAMEPAD_BUILTIN(F_ButtonPressed) { ReadButton(result, argc, args, ButtonRead::Pressed); }
GAMEPAD_BUILTIN(F_ButtonReleased) { ReadButton(result, argc, args, ButtonRead::Released); }
GAMEPAD_BUILTIN(F_ButtonValue) { ReadButton(result, argc, args, ButtonRead::Value); }
GAMEPAD_BUILTIN(F_AxisValue) {
  Number(result, 0);
  int32_t slot = -1;
  CGamepad* pad = PadArg(argc, args, &slot);
  if (pad && Builtin_HasArgs(argc, 2))
    Number(result, pad->AxisValue(Gamepad_MapAxisConstant(slot, Arg_GetInt32(args, 1))));
}
GAMEPAD_BUILTIN(F_HatValue) {
  Number(result, 0);
  CGamepad* pad = PadArg(argc, args);
  if (pad && Builtin_HasArgs(argc, 2)) Number(result, pad->HatValue(Arg_GetInt32(args, 1)));
}
GAMEPAD_BUILTIN(F_RemoveMapping) {
  if (CGamepad* pad = PadArg(argc, args)) pad->RemoveMapping();
}
GAMEPAD_BUILTIN(F_TestMapping) {
  CGamepad* pad = PadArg(argc, args);
  if (pad && Builtin_HasArgs(argc, 2)) pad->SetMappingFromString(Arg_GetString(args, 1));
}
GAMEPAD_BUILTIN(F_GetMapping) {
  CGamepad* pad = PadArg(argc, args);
  if (!pad) return String(result, "device index out of range");
  char* text = pad->GetMappingString();
  if (!text) return String(result, "no mapping");
  TakeString(result, text);
}
GAMEPAD_BUILTIN(F_GetGuid) {
  CGamepad* pad = PadArg(argc, args);
  if (!pad) return String(result, "device index out of range");
  String(result, pad->GetGUID() ? pad->GetGUID() : "none");
}
GAMEPAD_BUILTIN(F_SetVibration) {
  Number(result, 0);
  CGamepad* pad = PadArg(argc, args);
  if (pad && Builtin_HasArgs(argc, 3)) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
GAMEPAD_BUILTIN(F_AddMappingFromString) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* text = Arg_GetString(args, 0);
  if (GamepadMapping* m = ParseGamepadMappingString(text)) {
    GamepadMapping_AddToDatabase(m);
  } else {
    GamepadMapping_Log("Unable to parse mapping string - %s\n", text ? text : "");
  }
}
GAMEPAD_BUILTIN(F_AddMappingFromFile) {
  Number(result, 0);
  if (Builtin_HasArgs(argc, 1)) Number(result, GamepadMapping_AddFromFile(Arg_GetString(args, 0)));
}
GAMEPAD_BUILTIN(F_GetHardwareMappings) {
  size_t length = 0;
  char* all = static_cast<char*>(calloc(1, 1));
  for (GamepadMapping* m = GamepadMapping_Database(); m; m = m->next) {
    char* line = GamepadMapping_ToString(m);
    const size_t n = strlen(line);
    all = static_cast<char*>(realloc(all, length + n + 2));
    memcpy(all + length, line, n);
    all[length + n] = '\n';
    length += n + 1;
    all[length] = '\0';
    free(line);
  }
  TakeString(result, all);
}
GAMEPAD_BUILTIN(F_SetColour) { Number(result, 0); }
// No back end of ours declares pad options, so every name is unknown.
GAMEPAD_BUILTIN(F_SetOption) {
  RValueFromBool(&result, false);
  int32_t slot = -1;
  if (!PadArg(argc, args, &slot) || !Builtin_HasArgs(argc, 3)) return;
  const char* name = RValueKindOf(&args[1]) == RVK_STRING ? Arg_GetString(args, 1) : "";
  GamepadMapping_Log("Failed to set option '%s' for gamepad %d.\n", name, slot);
}
GAMEPAD_BUILTIN(F_GetOption) {
  RValueFree(&result);
  result.v64 = 0;
  result.kind = RVK_UNDEFINED;
  int32_t slot = -1;
  if (!PadArg(argc, args, &slot) || !Builtin_HasArgs(argc, 2)) return;
  const char* name = RValueKindOf(&args[1]) == RVK_STRING ? Arg_GetString(args, 1) : "";
  GamepadMapping_Log("Could not get option '%s' for gamepad %d.\n", name, slot);
}

struct Entry {
  const char* name;
  TSLBuiltinFn function;
  int32_t argumentCount;
};
const Entry kEntries[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadzone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonCheck, 2},
    {"gamepad_button_check_pressed", F_ButtonPressed, 2},
    {"gamepad_button_check_released", F_ButtonReleased, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_count", F_HatCount, 1},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

bool s_DatabaseFilled = false;

}  // namespace

int32_t GamepadMapping_AddFromFile(const char* name) {
  if (!name || !*name) return 0;
  int64_t size = 0;
  void* data = LoadSave_ReadSaveFile(name, &size);
  if (!data) data = LoadSave_ReadBundleFile(name, &size);
  if (!data) return 0;
  const int32_t added = ParseGamepadMapping(static_cast<const char*>(data), static_cast<size_t>(size));
  MemoryManager_Free(data);
  return added;
}

void GamepadBuiltins_OnConnection(int32_t slot, bool connected) {
  Joystick_UpdatePresence();
  const int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0,
                                            connected ? "gamepad discovered" : "gamepad lost", "pad_index",
                                            static_cast<double>(slot), static_cast<const char*>(nullptr));
  if (map >= 0) AsyncEvent_Create(map, kSystemEvent);
}

void RegisterGamepadFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
  Gamepad_SetConnectionCallback(GamepadBuiltins_OnConnection);
  if (s_DatabaseFilled) return;  // the database lives as long as the process
  s_DatabaseFilled = true;
  ParseGamepadMapping(GamepadMapping_EmbeddedText(), GamepadMapping_EmbeddedLength());
  GamepadMapping_AddFromFile("gamecontrollerdb.txt");
  if (const char* env = getenv("SDL_GAMECONTROLLERCONFIG")) {
    if (GamepadMapping* m = ParseGamepadMappingString(env)) GamepadMapping_AddToDatabase(m);
  }
}

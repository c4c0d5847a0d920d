// The global block of the built-in variables (arguments, constants, rooms, backgrounds, views,
// input, score, time, events and errors), the registry's set-up and working_directory.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/io/directories.h"
#include "engine/io/support.h"
#include "engine/platform/timing.h"
#include "engine/runner/builtins/builtin_vars_internal.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/builtins/date_builtins.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/core/runtime_error.h"

bool g_ShowScoreSetByGame = false;
int64_t g_FontTexturePageSize = 1024;

namespace builtin_vars {

bool Service(VariableService which, const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  const VariableServiceCores* s = g_VariableServices[which];
  if (s && s->read) return s->read(name, self, index, out);
  GameCores_Missing(name, "its service");
  return false;
}

bool ServiceWrite(VariableService which, const char* name, KXObjectBase* self, int32_t index, const RValue* value) {
  const VariableServiceCores* s = g_VariableServices[which];
  if (s && s->write) return s->write(name, self, index, value);
  GameCores_Missing(name, "its service");
  return false;
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

const char kArgumentMissing[] = "illegal access of argument, argument is not provided to script";
constexpr int32_t kArgumentVariables = 16;

std::string s_WorkingDirectory;
bool s_WorkingDirectorySet = false;

bool Text(RValue* out, const char* text) {
  RValueInitString(out, text ? text : "");
  return true;
}

bool Undefined(RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_UNDEFINED;
  return true;
}

// A directory text with its closing separator.
bool Directory(RValue* out, const char* dir) {
  RValueInitUnset(out);  // as Text: out is fresh storage
  Value_SetDirectoryText(out, dir);
  return true;
}

// ---- arguments and constants ----

GETTER(GetArgumentRelative) { return Real(out, g_ArgumentRelative ? 1 : 0); }

GETTER(GetArgument) {
  if (index < 0 || index >= g_ScriptArgumentCount || !g_ScriptArguments) {
    Error_Raise("%s", kArgumentMissing);
    return false;
  }
  RValueSet(out, &g_ScriptArguments[index]);
  return true;
}

// An index of 16 or more stores into argument 0; a slot the call does not have is refused
// rather than written past the arguments.
SETTER(SetArgument) {
  const int32_t slot = index >= kArgumentVariables ? 0 : index;
  if (slot < 0 || slot >= g_ScriptArgumentCount || !g_ScriptArguments) {
    Error_Raise("%s", kArgumentMissing);
    return false;
  }
  RValueSetElement(&g_ScriptArguments[slot], value, self, ARRAY_INDEX_WHOLE);
  return true;
}

template <int N>
GETTER(GetArgumentN) {
  if (N >= g_ScriptArgumentCount || !g_ScriptArguments) return Undefined(out);
  return RValueGetElement(out, &g_ScriptArguments[N], self, index, false, false);
}

template <int N>
SETTER(SetArgumentN) {
  if (N >= g_ScriptArgumentCount || !g_ScriptArguments) {
    Error_Raise("%s", kArgumentMissing);
    return false;
  }
  RValueSetElement(&g_ScriptArguments[N], value, self, index);
  return true;
}

GETTER(GetArgumentCount) { return Real(out, g_ScriptArgumentCount); }
GETTER(GetDebugMode) { return Real(out, (Data_GetHeader().quiet & 1) ? 0 : 1); }
GETTER(GetPointerInvalid) {
  out->v64 = -1;
  out->flags = 0;
  out->kind = RVK_PTR;
  return true;
}
GETTER(GetPointerNull) {
  out->ptr = nullptr;
  out->flags = 0;
  out->kind = RVK_PTR;
  return true;
}
GETTER(GetUndefined) { return Undefined(out); }
GETTER(GetNaN) { return Real(out, std::nan("")); }
GETTER(GetInfinity) { return Real(out, HUGE_VAL); }

// ---- rooms ----

GETTER(GetRoom) { return Real(out, Room_CurrentIndex()); }
// The value is converted (not read as raw bits), then rounded.
SETTER(SetRoom) {
  Room_Goto(Rounded(Num(value)));
  return true;
}
GETTER(GetRoomFirst) { return Real(out, RoomOrder_End(false)); }
GETTER(GetRoomLast) { return Real(out, RoomOrder_End(true)); }

GETTER(GetTransitionKind) { return Real(out, g_RunValues.transitionKind); }
SETTER(SetTransitionKind) {
  g_RunValues.transitionKind = Rounded(Num(value));
  g_DebugConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  g_RunValues.transitionKind = 0;
  return true;
}
GETTER(GetZero) { return Real(out, 0); }
SETTER(SetIgnored) { return true; }

GETTER(GetScore) { return Real(out, g_RunValues.score); }
SETTER(SetScore) {
  g_RunValues.score = Rounded(Num(value));
  return true;
}
GETTER(GetLives) { return Real(out, g_RunValues.lives); }
SETTER(SetLives) {
  const double before = g_RunValues.lives;
  g_RunValues.lives = Rounded(Num(value));
  if (before > 0.0 && g_RunValues.lives < 1.0) Event_PerformAll(EVENT_OTHER, 6);  // No More Lives
  return true;
}
GETTER(GetHealth) { return Real(out, g_RunValues.health); }
SETTER(SetHealth) {
  const double before = g_RunValues.health;
  g_RunValues.health = Num(value);
  if (before > 0.0 && g_RunValues.health <= 0.0) Event_PerformAll(EVENT_OTHER, 9);  // No More Health
  return true;
}

GETTER(GetGameId) { return Real(out, Data_GetHeader().gameId); }
GETTER(GetGameDisplayName) {
  const char* name = Data_GetHeader().displayName;
  return Text(out, (name && *name) ? name : "Made with Tarrowind");
}
GETTER(GetGameProjectName) { return Text(out, Data_GetHeader().projectName); }
GETTER(GetGameSaveId) { return Directory(out, GetSaveDirectory()); }
GETTER(GetWorkingDirectory) { return Directory(out, s_WorkingDirectory.c_str()); }
GETTER(GetTempDirectory) {
  char* temp = TempDirectory_Get();
  Directory(out, temp);
  MemoryManager_Free(temp);
  return true;
}
GETTER(GetProgramDirectory) { return Directory(out, Run_ProgramDirectory()); }

GETTER(GetInstanceCount) {
  CRoom* room = Room_Current();
  return Real(out, room ? room->active.count : 0);
}
GETTER(GetInstanceId) {
  CRoom* room = Room_Current();
  int32_t i = 0;
  for (CInstance* in = room ? room->active.first : nullptr; in; in = in->roomNext, ++i) {
    if (i == index) {
      Builtin_SetInstanceRef(out, in->id);
      return true;
    }
  }
  return Real(out, -4);
}

// Room fields: -1 without a room, and a write without one does nothing.
#define ROOM_OR(missing)    \
  CRoom* room = Room_Current(); \
  if (!room) return missing

GETTER(GetRoomWidth) { ROOM_OR(Real(out, -1)); return Real(out, room->width); }
SETTER(SetRoomWidth) {
  const int32_t v = Rounded(Num(value));
  ROOM_OR(true);
  room->width = v;
  return true;
}
GETTER(GetRoomHeight) { ROOM_OR(Real(out, -1)); return Real(out, room->height); }
SETTER(SetRoomHeight) {
  const int32_t v = Rounded(Num(value));
  ROOM_OR(true);
  room->height = v;
  return true;
}
GETTER(GetRoomCaption) { ROOM_OR(Text(out, "")); return Text(out, room->caption); }
SETTER(SetRoomCaption) {
  ROOM_OR(true);
  VN_FREE(room->caption);
  room->caption = nullptr;
  if (RValueKindOf(value) == RVK_STRING && value->pRefString) {
    const char* text = value->pRefString->text;
    const size_t n = std::strlen(text) + 1;
    room->caption = static_cast<char*>(VN_ALLOC(n));
    if (room->caption) std::memcpy(room->caption, text, n);
  }
  return true;
}

bool NewFormatSpeed() { return Data_GetHeader().majorVersion >= 2; }

GETTER(GetRoomSpeed) {
  if (NewFormatSpeed()) return Real(out, GameSpeed_GetFPS());
  ROOM_OR(Real(out, -1));
  return Real(out, room->speed);
}
SETTER(SetRoomSpeed) {
  const double v = Num(value);
  if (Rounded(v) <= 0) {
    Error_Raise("Trying to set the room speed to a value <= 0.");
    return false;
  }
  if (NewFormatSpeed()) {
    GameSpeed_Set(v);
    return true;
  }
  ROOM_OR(true);
  room->speed = Truncated(v);
  return true;
}
GETTER(GetRoomPersistent) { ROOM_OR(Real(out, -1)); return Real(out, room->persistent ? 1 : 0); }
SETTER(SetRoomPersistent) {
  const bool on = FlagAtLeastOne(Num(value));
  ROOM_OR(true);
  room->persistent = on;
  return true;
}

// ---- legacy backgrounds ----

GETTER(GetBackgroundColour) { ROOM_OR(Real(out, -1)); return Real(out, room->colour); }
SETTER(SetBackgroundColour) {
  const int32_t v = Rounded(Num(value));
  ROOM_OR(true);
  room->colour = static_cast<uint32_t>(v);
  return true;
}
GETTER(GetBackgroundShowColour) { ROOM_OR(Real(out, -1)); return Real(out, room->showColour ? 1 : 0); }
SETTER(SetBackgroundShowColour) {
  const bool on = FlagAtLeastOne(Num(value));
  ROOM_OR(true);
  room->showColour = on;
  return true;
}

#define BACKGROUND_OR(missing) \
  ROOM_OR(missing);            \
  RoomBackground& b = room->backgrounds[Slot(index, ROOM_BACKGROUND_COUNT)]

#define BACKGROUND_FLAG(getter, setter, field)                               \
  GETTER(getter) { BACKGROUND_OR(Real(out, -1)); return Real(out, b.field ? 1 : 0); } \
  SETTER(setter) {                                                           \
    const bool on = FlagAtLeastOne(Num(value));                              \
    BACKGROUND_OR(true);                                                     \
    b.field = on;                                                            \
    return true;                                                             \
  }
#define BACKGROUND_NUMBER(getter, setter, field, convert)                    \
  GETTER(getter) { BACKGROUND_OR(Real(out, -1)); return Real(out, b.field); } \
  SETTER(setter) {                                                           \
    const double v = Num(value);                                             \
    BACKGROUND_OR(true);                                                     \
    b.field = convert(v);                                                    \
    return true;                                                             \
  }
float AsFloat(double v) { return static_cast<float>(v); }
uint32_t AsColour(double v) { return static_cast<uint32_t>(Rounded(v)); }
BACKGROUND_FLAG(GetBackgroundVisible, SetBackgroundVisible, visible)
BACKGROUND_FLAG(GetBackgroundForeground, SetBackgroundForeground, foreground)
BACKGROUND_NUMBER(GetBackgroundIndex, SetBackgroundIndex, index, Rounded)
BACKGROUND_NUMBER(GetBackgroundX, SetBackgroundX, x, AsFloat)
BACKGROUND_NUMBER(GetBackgroundY, SetBackgroundY, y, AsFloat)
BACKGROUND_FLAG(GetBackgroundHTiled, SetBackgroundHTiled, tileX)
BACKGROUND_FLAG(GetBackgroundVTiled, SetBackgroundVTiled, tileY)
BACKGROUND_NUMBER(GetBackgroundXScale, SetBackgroundXScale, xscale, AsFloat)
BACKGROUND_NUMBER(GetBackgroundYScale, SetBackgroundYScale, yscale, AsFloat)
BACKGROUND_NUMBER(GetBackgroundHSpeed, SetBackgroundHSpeed, speedX, AsFloat)
BACKGROUND_NUMBER(GetBackgroundVSpeed, SetBackgroundVSpeed, speedY, AsFloat)
BACKGROUND_NUMBER(GetBackgroundBlend, SetBackgroundBlend, blend, AsColour)
BACKGROUND_NUMBER(GetBackgroundAlpha, SetBackgroundAlpha, alpha, AsFloat)

// The size of the resource a slot shows comes from the drawing layer; without it no resource
// exists and the size is 0.
bool BackgroundSize(const char* name, KXObjectBase* self, int32_t index, RValue* out) {
  ROOM_OR(Real(out, -1));
  const VariableServiceCores* s = g_VariableServices[VARIABLE_SERVICE_SPRITES];
  if (s && s->read) return s->read(name, self, Slot(index, ROOM_BACKGROUND_COUNT), out);
  return Real(out, 0);
}
GETTER(GetBackgroundWidth) { return BackgroundSize("background_width", self, index, out); }
GETTER(GetBackgroundHeight) { return BackgroundSize("background_height", self, index, out); }

// ---- views ----

void ViewChanged() {
  if (g_GameServiceCores && g_GameServiceCores->flagViewChanged) g_GameServiceCores->flagViewChanged();
}

GETTER(GetViewEnabled) { ROOM_OR(Real(out, -1)); return Real(out, room->viewsEnabled ? 1 : 0); }
SETTER(SetViewEnabled) {
  const bool on = FlagAtLeastOne(Num(value));
  ROOM_OR(true);
  room->viewsEnabled = on;
  return true;
}
GETTER(GetViewCurrent) { return Real(out, g_RunValues.viewCurrent); }

#define VIEW_OR(missing) \
  ROOM_OR(missing);      \
  RoomView& v = room->views[Slot(index, ROOM_VIEW_COUNT)]

// changed: the write marks the views changed, also without a room.
#define VIEW_FIELD(getter, setter, field, convert, changed)                \
  GETTER(getter) { VIEW_OR(Real(out, -1)); return Real(out, v.field); }    \
  SETTER(setter) {                                                         \
    const double n = Num(value);                                           \
    {                                                                      \
      CRoom* room = Room_Current();                                        \
      if (room) room->views[Slot(index, ROOM_VIEW_COUNT)].field = convert(n); \
    }                                                                      \
    if (changed) ViewChanged();                                            \
    return true;                                                           \
  }
GETTER(GetViewVisible) { VIEW_OR(Real(out, -1)); return Real(out, v.visible ? 1 : 0); }
SETTER(SetViewVisible) {
  const bool on = FlagAtLeastOne(Num(value));
  VIEW_OR(true);
  v.visible = on;
  return true;
}
VIEW_FIELD(GetViewXView, SetViewXView, viewX, AsFloat, true)
VIEW_FIELD(GetViewYView, SetViewYView, viewY, AsFloat, true)
VIEW_FIELD(GetViewWView, SetViewWView, viewWidth, AsFloat, true)
VIEW_FIELD(GetViewHView, SetViewHView, viewHeight, AsFloat, true)
VIEW_FIELD(GetViewXPort, SetViewXPort, portX, Rounded, true)
VIEW_FIELD(GetViewYPort, SetViewYPort, portY, Rounded, true)
VIEW_FIELD(GetViewWPort, SetViewWPort, portWidth, Rounded, true)
VIEW_FIELD(GetViewHPort, SetViewHPort, portHeight, Rounded, true)
VIEW_FIELD(GetViewAngle, SetViewAngle, angle, AsFloat, true)
VIEW_FIELD(GetViewHBorder, SetViewHBorder, borderX, Rounded, false)
VIEW_FIELD(GetViewVBorder, SetViewVBorder, borderY, Rounded, false)
VIEW_FIELD(GetViewHSpeed, SetViewHSpeed, speedX, Rounded, false)
VIEW_FIELD(GetViewVSpeed, SetViewVSpeed, speedY, Rounded, false)
VIEW_FIELD(GetViewObject, SetViewObject, follow, Rounded, false)
VIEW_FIELD(GetViewSurfaceId, SetViewSurfaceId, surface, Rounded, false)
GETTER(GetViewCamera) { VIEW_OR(Real(out, 0)); return Real(out, v.cameraId); }
SETTER(SetViewCamera) {
  const int32_t n = Rounded(Num(value));
  VIEW_OR(true);
  v.cameraId = n;
  return true;
}

// ---- input, display of score, lives and health, time, events, errors and services ----

#define SERVICE_VARIABLE(getter, which, name) \
  GETTER(getter) { return Service(which, name, self, index, out); }
#define SERVICE_WRITABLE(getter, setter, which, name) \
  SERVICE_VARIABLE(getter, which, name)               \
  SETTER(setter) { return ServiceWrite(which, name, self, index, value); }
SERVICE_VARIABLE(GetMouseX, VARIABLE_SERVICE_INPUT, "mouse_x")
SERVICE_VARIABLE(GetMouseY, VARIABLE_SERVICE_INPUT, "mouse_y")
SERVICE_WRITABLE(GetMouseButton, SetMouseButton, VARIABLE_SERVICE_INPUT, "mouse_button")
SERVICE_WRITABLE(GetMouseLastButton, SetMouseLastButton, VARIABLE_SERVICE_INPUT, "mouse_lastbutton")
SERVICE_WRITABLE(GetKeyboardKey, SetKeyboardKey, VARIABLE_SERVICE_INPUT, "keyboard_key")
SERVICE_WRITABLE(GetKeyboardLastKey, SetKeyboardLastKey, VARIABLE_SERVICE_INPUT, "keyboard_lastkey")
SERVICE_WRITABLE(GetKeyboardLastChar, SetKeyboardLastChar, VARIABLE_SERVICE_INPUT, "keyboard_lastchar")
SERVICE_WRITABLE(GetKeyboardString, SetKeyboardString, VARIABLE_SERVICE_INPUT, "keyboard_string")
SERVICE_VARIABLE(GetFpsReal, VARIABLE_SERVICE_DISPLAY, "fps_real")
SERVICE_VARIABLE(GetAudioBusMain, VARIABLE_SERVICE_AUDIO, "audio_bus_main")
SERVICE_VARIABLE(GetOsDevice, VARIABLE_SERVICE_SYSTEM, "os_device")
SERVICE_VARIABLE(GetOsVersion, VARIABLE_SERVICE_SYSTEM, "os_version")
SERVICE_VARIABLE(GetOsBrowser, VARIABLE_SERVICE_SYSTEM, "os_browser")
SERVICE_VARIABLE(GetBrowserWidth, VARIABLE_SERVICE_SYSTEM, "browser_width")
SERVICE_VARIABLE(GetBrowserHeight, VARIABLE_SERVICE_SYSTEM, "browser_height")
SERVICE_VARIABLE(GetRollbackCurrentFrame, VARIABLE_SERVICE_ROLLBACK, "rollback_current_frame")
SERVICE_VARIABLE(GetRollbackConfirmedFrame, VARIABLE_SERVICE_ROLLBACK, "rollback_confirmed_frame")
SERVICE_VARIABLE(GetRollbackEventId, VARIABLE_SERVICE_ROLLBACK, "rollback_event_id")
SERVICE_VARIABLE(GetRollbackEventParam, VARIABLE_SERVICE_ROLLBACK, "rollback_event_param")
SERVICE_VARIABLE(GetRollbackGameRunning, VARIABLE_SERVICE_ROLLBACK, "rollback_game_running")
SERVICE_VARIABLE(GetRollbackApiServer, VARIABLE_SERVICE_ROLLBACK, "rollback_api_server")

GETTER(GetCursorSprite) { return Real(out, g_RunValues.cursorSprite); }
SETTER(SetCursorSprite) {
  g_RunValues.cursorSprite = Rounded(Num(value));
  return true;
}

GETTER(GetShowScore) { return Real(out, g_RunValues.showScore ? 1 : 0); }
SETTER(SetShowScore) {
  g_RunValues.showScore = FlagAtLeastOne(Num(value));
  g_ShowScoreSetByGame = true;
  return true;
}
GETTER(GetShowLives) { return Real(out, g_RunValues.showLives ? 1 : 0); }
SETTER(SetShowLives) {
  g_RunValues.showLives = FlagAtLeastOne(Num(value));
  return true;
}
GETTER(GetShowHealth) { return Real(out, g_RunValues.showHealth ? 1 : 0); }
SETTER(SetShowHealth) {
  g_RunValues.showHealth = FlagAtLeastOne(Num(value));
  return true;
}

// Captions assigned by the game are kept as counted values; until then the run's own texts.
RValue s_Captions[3] = {{{0}, 0, RVK_UNSET}, {{0}, 0, RVK_UNSET}, {{0}, 0, RVK_UNSET}};
bool Caption(int which, RValue* out) {
  if (RValueKindOf(&s_Captions[which]) != RVK_UNSET) {
    RValueSet(out, &s_Captions[which]);
    return true;
  }
  const char* text = which == 0 ? Run_CaptionScore() : which == 1 ? Run_CaptionLives() : Run_CaptionHealth();
  return Text(out, text);
}
const char* CaptionText(int32_t which) {
  const RValue& v = s_Captions[which];
  if (RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text) return v.pRefString->text;
  return which == 0 ? Run_CaptionScore() : which == 1 ? Run_CaptionLives() : Run_CaptionHealth();
}
GETTER(GetCaptionScore) { return Caption(0, out); }
GETTER(GetCaptionLives) { return Caption(1, out); }
GETTER(GetCaptionHealth) { return Caption(2, out); }
SETTER(SetCaptionScore) {
  RValueAssign(&s_Captions[0], value);
  return true;
}
SETTER(SetCaptionLives) {
  RValueAssign(&s_Captions[1], value);
  return true;
}
SETTER(SetCaptionHealth) {
  RValueAssign(&s_Captions[2], value);
  return true;
}

GETTER(GetFps) { return Real(out, g_FrameTiming.fps); }
GETTER(GetCurrentTime) { return Real(out, static_cast<double>(Timing_GetTimeUs() / 1000)); }

// The current date and time in the date built-ins' time zone (local or UTC).
bool DateField(RValue* out, int field) {
  struct tm t {};
  Date_GetCurrentTm(&t);
  const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  return Real(out, values[field]);
}
GETTER(GetCurrentYear) { return DateField(out, 0); }
GETTER(GetCurrentMonth) { return DateField(out, 1); }
GETTER(GetCurrentDay) { return DateField(out, 2); }
GETTER(GetCurrentWeekday) { return DateField(out, 3); }
GETTER(GetCurrentHour) { return DateField(out, 4); }
GETTER(GetCurrentMinute) { return DateField(out, 5); }
GETTER(GetCurrentSecond) { return DateField(out, 6); }

GETTER(GetEventType) { return Real(out, g_EventType); }
GETTER(GetEventNumber) { return Real(out, g_EventNumber); }
GETTER(GetEventObject) { return Real(out, g_EventObject); }

GETTER(GetErrorOccurred) { return Real(out, g_ErrorOccurred ? 1 : 0); }
// The value is converted (not read as raw bits): set from 0.5 on.
SETTER(SetErrorOccurred) {
  g_ErrorOccurred = Num(value) >= 0.5;
  return true;
}

// error_last: a value the game assigned reads back until the runtime reports a newer error.
RValue s_ErrorLastAssigned = {{0}, 0, RVK_UNSET};
RefString* s_ErrorLastAtAssignment = nullptr;
GETTER(GetErrorLast) {
  RefString* last = RuntimeError_Last();
  if (RValueKindOf(&s_ErrorLastAssigned) != RVK_UNSET && last == s_ErrorLastAtAssignment) {
    RValueSet(out, &s_ErrorLastAssigned);
    return true;
  }
  return Text(out, last ? last->text : "");
}
SETTER(SetErrorLast) {
  RValueAssign(&s_ErrorLastAssigned, value);
  s_ErrorLastAtAssignment = RuntimeError_Last();
  return true;
}

GETTER(GetApplicationSurface) { return Real(out, g_RunValues.appSurfaceId); }

GETTER(GetFontTexturePageSize) {
  RValueAssignInt64(out, g_FontTexturePageSize);
  return true;
}
SETTER(SetFontTexturePageSize) {
  g_FontTexturePageSize = Arg_GetInt32(value, 0);
  return true;
}

struct Row {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
};

const Row kGlobalRows[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetZero, SetIgnored},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_visible", GetBackgroundVisible, SetBackgroundVisible},
    {"background_foreground", GetBackgroundForeground, SetBackgroundForeground},
    {"background_index", GetBackgroundIndex, SetBackgroundIndex},
    {"background_x", GetBackgroundX, SetBackgroundX},
    {"background_y", GetBackgroundY, SetBackgroundY},
    {"background_width", GetBackgroundWidth, nullptr},
    {"background_height", GetBackgroundHeight, nullptr},
    {"background_htiled", GetBackgroundHTiled, SetBackgroundHTiled},
    {"background_vtiled", GetBackgroundVTiled, SetBackgroundVTiled},
    {"background_xscale", GetBackgroundXScale, SetBackgroundXScale},
    {"background_yscale", GetBackgroundYScale, SetBackgroundYScale},
    {"background_hspeed", GetBackgroundHSpeed, SetBackgroundHSpeed},
    {"background_vspeed", GetBackgroundVSpeed, SetBackgroundVSpeed},
    {"background_blend", GetBackgroundBlend, SetBackgroundBlend},
    {"background_alpha", GetBackgroundAlpha, SetBackgroundAlpha},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", GetViewVisible, SetViewVisible},
    {"view_xview", GetViewXView, SetViewXView},
    {"view_yview", GetViewYView, SetViewYView},
    {"view_wview", GetViewWView, SetViewWView},
    {"view_hview", GetViewHView, SetViewHView},
    {"view_xport", GetViewXPort, SetViewXPort},
    {"view_yport", GetViewYPort, SetViewYPort},
    {"view_wport", GetViewWPort, SetViewWPort},
    {"view_hport", GetViewHPort, SetViewHPort},
    {"view_angle", GetViewAngle, SetViewAngle},
    {"view_hborder", GetViewHBorder, SetViewHBorder},
    {"view_vborder", GetViewVBorder, SetViewVBorder},
    {"view_hspeed", GetViewHSpeed, SetViewHSpeed},
    {"view_vspeed", GetViewVSpeed, SetViewVSpeed},
    {"view_object", GetViewObject, SetViewObject},
    {"view_surface_id", GetViewSurfaceId, SetViewSurfaceId},
    {"view_camera", GetViewCamera, SetViewCamera},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShowScore, SetShowScore},
    {"show_lives", GetShowLives, SetShowLives},
    {"show_health", GetShowHealth, SetShowHealth},
    {"caption_score", GetCaptionScore, SetCaptionScore},
    {"caption_lives", GetCaptionLives, SetCaptionLives},
    {"caption_health", GetCaptionHealth, SetCaptionHealth},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetCurrentYear, nullptr},
    {"current_month", GetCurrentMonth, nullptr},
    {"current_day", GetCurrentDay, nullptr},
    {"current_weekday", GetCurrentWeekday, nullptr},
    {"current_hour", GetCurrentHour, nullptr},
    {"current_minute", GetCurrentMinute, nullptr},
    {"current_second", GetCurrentSecond, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetZero, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
    {"audio_bus_main", GetAudioBusMain, nullptr},
};
static_assert(sizeof(kGlobalRows) / sizeof(kGlobalRows[0]) == 119, "119 global variables");

// The system-information and rollback variables, registered after the runner's own.
const Row kNeighbourRows[] = {
    {"os_type", GetZero, nullptr},
    {"os_device", GetOsDevice, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetOsBrowser, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
    {"rollback_current_frame", GetRollbackCurrentFrame, nullptr},
    {"rollback_confirmed_frame", GetRollbackConfirmedFrame, nullptr},
    {"rollback_event_id", GetRollbackEventId, nullptr},
    {"rollback_event_param", GetRollbackEventParam, nullptr},
    {"rollback_game_running", GetRollbackGameRunning, nullptr},
    {"rollback_api_server", GetRollbackApiServer, nullptr},
};

}  // namespace

void Variable_BuiltIn_RegisterGlobals() {
  Variable_BuiltInRegistry_MarkBoundary();
  for (const Row& r : kGlobalRows) Variable_RegisterBuiltIn(r.name, r.getter, r.setter);
  for (const Row& r : kNeighbourRows) Variable_RegisterBuiltIn(r.name, r.getter, r.setter);
}

void Variable_BuiltIn_Init() {
  Variable_BuiltInRegistry_Init();
  Variable_BuiltIn_RegisterInstance();
  Variable_BuiltIn_RegisterGlobals();
}

void Variable_BuiltIn_InitWorkingDirectory(const char* dataFilePath) {
  if (s_WorkingDirectorySet) return;
  s_WorkingDirectorySet = true;
  const std::string path = dataFilePath ? dataFilePath : "";
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  s_WorkingDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  if (s_WorkingDirectory.empty()) return;
  const std::string rule(73, '#');
  g_DebugConsole->Output("%s\n", rule.c_str());
  g_DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", s_WorkingDirectory.c_str());
  g_DebugConsole->Output("%s\n", rule.c_str());
}

const char* Variable_BuiltIn_WorkingDirectory() { return s_WorkingDirectory.c_str(); }

const char* Variable_BuiltIn_CaptionText(int32_t which) { return which >= 0 && which < 3 ? CaptionText(which) : ""; }

void Variable_BuiltIn_SetCaptionText(int32_t which, const char* text) {
  if (which < 0 || which >= 3) return;
  RValueSetString(&s_Captions[which], text ? text : "");
}

void Variable_BuiltIn_ResetGameState() {
  for (RValue& caption : s_Captions) {
    RValueFree(&caption);
    RValueInitUnset(&caption);
  }
  RValueFree(&s_ErrorLastAssigned);
  RValueInitUnset(&s_ErrorLastAssigned);
  s_ErrorLastAtAssignment = nullptr;
  g_ShowScoreSetByGame = false;
  g_FontTexturePageSize = 1024;
}

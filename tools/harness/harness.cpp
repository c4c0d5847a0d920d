// The headless frame driver.
#include "tools/harness/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <array>
#include <utility>

#include "engine/core/compiled_game.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/app/app_services.h"
#include "engine/app/platform_shell.h"
#include "engine/platform/input_state.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_services.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/startup.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/sprites/sprite_install.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace vnharness {

namespace {

Harness* s_Active = nullptr;

template <int N>
void Logged(KXObjectBase* self, KXObjectBase* other) {
  Harness* h = s_Active;
  if (!h) return;
  h->events.push_back(EventRecord{h->frame, N, Harness::IdOf(self), g_EventType, g_EventNumber, g_EventObject});
  if (h->behaviour) h->behaviour(N, self, other);
}

template <int N>
RValue* Scripted(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  Harness* h = s_Active;
  if (h && h->script) h->script(N - kCodeSlots, self, result, argc, args);
  return result;
}

template <int N>
constexpr CompiledFunctionEntry Slot() {
  if constexpr (N < kCodeSlots) {
    return CompiledFunctionEntry{"tsl_Harness_code", {.event = Logged<N>}, nullptr};
  } else {
    return CompiledFunctionEntry{"tsl_Script_harness", {.script = Scripted<N>}, nullptr};
  }
}

template <int... N>
constexpr std::array<CompiledFunctionEntry, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
  return {Slot<N>()...};
}
const auto kTable = MakeTable(std::make_integer_sequence<int, kCodeSlots + kScriptSlots>{});
VariableRef* kNoVariables[1] = {nullptr};
FunctionRef* kNoFunctions[1] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, kCodeSlots + kScriptSlots, kNoVariables, kNoFunctions, kTable.data(), nullptr};

int64_t Now(void* user) { return static_cast<Harness*>(user)->now; }
void Sleep(void* user, int64_t us) {
  auto* h = static_cast<Harness*>(user);
  h->sleeps.push_back(us);
  h->now += us;  // the wait passes at once
}
int64_t Adjust(void*, int64_t us) { return us; }

void Started(void* user) {
  auto* h = static_cast<Harness*>(user);
  g_DebugConsole = &h->debug;
  g_ErrorConsole = &h->error;
  g_ReleaseConsole = &h->release;
}

void Record(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::KEY_DOWN: Input_KeyEvent(e.code, true, false); break;
    case InputEvent::KEY_REPEAT: Input_KeyEvent(e.code, true, true); break;
    case InputEvent::KEY_UP: Input_KeyEvent(e.code, false, false); break;
    case InputEvent::CHAR: Input_OnChar(static_cast<uint32_t>(e.code)); break;
    case InputEvent::MOUSE_DOWN: Input_OnMouseDown(e.code, e.x, e.y); break;
    case InputEvent::MOUSE_UP: Input_OnMouseUp(e.code, e.x, e.y); break;
    case InputEvent::MOUSE_MOVE: Input_OnMouseMove(e.x, e.y); break;
    case InputEvent::WHEEL_UP: Input_OnWheelUp(); break;
    case InputEvent::WHEEL_DOWN: Input_OnWheelDown(); break;
  }
}

void BeforeTick(void* user) {
  auto* h = static_cast<Harness*>(user);
  h->frame = h->ticks + 1;
  for (const auto& [frame, event] : h->input)
    if (frame == h->frame) Record(event);
}

void Ended(void* user) { static_cast<Harness*>(user)->bytesAtEnd.push_back(MemoryManager_TrackedBytes()); }

bool StopAfterTick(void* user) {
  auto* h = static_cast<Harness*>(user);
  ++h->ticks;
  if (h->afterFrame) h->afterFrame(h->ticks);
  return h->ticks >= h->frameLimit;
}

}  // namespace

const char* LineConsole::VOutput(const char* format, va_list args) {
  if (!format) return nullptr;
  va_list sizing;
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (n < 0) return nullptr;
  HeapString text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  if (echo) std::fputs(text.c_str(), stdout);
  lines.push_back(std::move(text));
  return lines.back().c_str();
}

std::vector<std::string> LineConsole::Lines() const {
  std::vector<std::string> out;
  for (const HeapString& l : lines) out.emplace_back(l.c_str());
  return out;
}

bool LineConsole::Has(const char* line) const { return Count(line) > 0; }

int32_t LineConsole::Count(const char* line) const {
  int32_t n = 0;
  for (const HeapString& l : lines) n += l == line ? 1 : 0;
  return n;
}

std::vector<std::string> LineConsole::StartingWith(const char* prefix) const {
  std::vector<std::string> out;
  for (const HeapString& l : lines)
    if (l.rfind(prefix, 0) == 0) out.emplace_back(l.c_str());
  return out;
}

Harness::Harness() = default;

Harness::~Harness() {
  if (dataPath_.empty()) return;
  std::remove(dataPath_.c_str());
  std::remove(DataFileWriter_DebugPath(dataPath_).c_str());
}

bool Harness::Build(const std::string& description, std::string* error) {
  if (dataPath_.empty()) {
    std::string pattern = (dataDir.empty() ? std::string("/tmp") : dataDir) + "/vnhXXXXXX";
    char* name = pattern.data();
    const int fd = mkstemp(name);
    if (fd < 0) {
      *error = "no temporary file";
      return false;
    }
    close(fd);
    dataPath_ = name;
  }
  std::vector<uint8_t> bytes, debug;
  if (!DataFileWriter_Build(description, &bytes, error) || !DataFileWriter_BuildDebug(description, &debug, error))
    return false;
  const std::string debugPath = DataFileWriter_DebugPath(dataPath_);
  std::remove(debugPath.c_str());
  auto write = [&](const std::string& path, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      *error = "cannot write " + path;
      return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
  };
  return write(dataPath_, bytes) && (debug.empty() || write(debugPath, debug));
}

int32_t Harness::Run(const std::string& commandLine, int64_t frames) {
  s_Active = this;
  frameLimit = frames;
  frame = 0;
  ticks = 0;
  saved_[0] = g_DebugConsole;
  saved_[1] = g_ErrorConsole;
  saved_[2] = g_ReleaseConsole;
  const FrameClock clock{Now, Sleep, Adjust, this};
  const RunnerLoopHooks hooks{BeforeTick, StopAfterTick, Started, Ended, this, nullptr};
  // The input state without a window: queued events stand in for the window's. Tables a test
  // installed itself stay.
  RunnerServices services{};
  GameServiceCores cores{};
  App_FillServices(&services, &cores, window);
  const MotionPlanCores* savedPlan = g_MotionPlanCores;
  const RunnerServices* savedServices = g_RunnerServices;
  const GameServiceCores* savedCores = g_GameServiceCores;
  const InputServices* savedInput = g_InputServices;
  const VariableServiceCores* savedVariables = g_VariableServices[VARIABLE_SERVICE_INPUT];
  const VariableServiceCores* savedAudio = g_VariableServices[VARIABLE_SERVICE_AUDIO];
  // The sprite layer, except where a test put in sprites of its own.
  const CollisionMaskSeam* savedMasks = g_CollisionMaskSeam;
  const InstanceSpriteSeam* savedSprites = g_InstanceSpriteSeam;
  const AssetNameSeam savedSpriteNames = g_AssetNameSeams[ASSET_SPRITE];
  App_InstallSubsystems();
  if (savedMasks) g_CollisionMaskSeam = savedMasks;
  if (savedSprites) g_InstanceSpriteSeam = savedSprites;
  if (savedSpriteNames.find || savedSpriteNames.name) g_AssetNameSeams[ASSET_SPRITE] = savedSpriteNames;
  if (!g_RunnerServices) g_RunnerServices = &services;
  if (!g_GameServiceCores) g_GameServiceCores = &cores;
  PlatformShell_InstallInput();
  if (savedInput) g_InputServices = savedInput;
  if (savedVariables) g_VariableServices[VARIABLE_SERVICE_INPUT] = savedVariables;
  PlatformShell_InstallAudio();
  if (savedAudio) g_VariableServices[VARIABLE_SERVICE_AUDIO] = savedAudio;
  if (window) {
    PlatformShell_InstallPump();
    Gpu_InstallGl(SdlWindow_Get);
  } else {
    FrameTick_SetClock(&clock);
    if (gl) Gpu_InstallGl(nullptr);
  }
  Runner_SetCompiledGame(bytecode ? nullptr : game ? game : &kGame);
  Runner_SetLoopHooks(&hooks);
  const int32_t code = Runner_Main(commandLine.c_str(), programDir.c_str());
  if (gl || window) Gpu_Uninstall();  // before the tables it overlaid are put back
  PlatformShell_Uninstall();
  Sprites_Uninstall();
  g_CollisionMaskSeam = savedMasks;
  g_InstanceSpriteSeam = savedSprites;
  g_AssetNameSeams[ASSET_SPRITE] = savedSpriteNames;
  g_InputServices = savedInput;
  g_VariableServices[VARIABLE_SERVICE_INPUT] = savedVariables;
  g_VariableServices[VARIABLE_SERVICE_AUDIO] = savedAudio;
  g_RunnerServices = savedServices;
  g_GameServiceCores = savedCores;
  g_MotionPlanCores = savedPlan;
  Runner_SetLoopHooks(nullptr);
  Runner_SetCompiledGame(nullptr);
  FrameTick_SetClock(nullptr);
  g_DebugConsole = saved_[0];
  g_ErrorConsole = saved_[1];
  g_ReleaseConsole = saved_[2];
  s_Active = nullptr;
  return code;
}

int32_t Harness::RunGame(int64_t frames, const std::string& extra) {
  std::string line = "-game \"" + dataPath_ + "\"";
  if (!extra.empty()) line += " " + extra;
  return Run(line, frames);
}

void Harness::QueueInput(int64_t frame, const InputEvent& event) { input.emplace_back(frame, event); }

std::vector<CInstance*> Harness::Instances() {
  std::vector<CInstance*> out;
  if (CRoom* room = Room_Current())
    for (CInstance* in = room->active.first; in; in = in->roomNext) out.push_back(in);
  return out;
}

int32_t Harness::IdOf(const KXObjectBase* self) {
  if (!self || self->objectKind != OBJECT_KIND_INSTANCE) return -1;
  return static_cast<const CInstance*>(self)->id;
}

bool Harness::CaptureScreenTarget(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) {
  CDeviceTexture* screen = GR_D3D_ScreenTarget();
  if (!GR_HasDevice() || !screen) return false;
  GR_D3D_EnsureResources(screen, true, -1, nullptr, 0, 0);
  if (!screen->resources) return false;
  *width = screen->width;
  *height = screen->height;
  rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
  return Gpu_Backend()->ReadPixels(screen->resources, 0, 0, *width, *height, rgba->data());
}

bool Harness::CapturePresented(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) {
  if (!GR_HasDevice()) return false;
  *width = g_GpuDisplay.swapChainWidth;
  *height = g_GpuDisplay.swapChainHeight;
  rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
  return Gpu_Backend()->ReadPixels(nullptr, 0, 0, *width, *height, rgba->data());
}

std::vector<EventRecord> EventsOf(const EventLog& events, int32_t type, int32_t number) {
  std::vector<EventRecord> out;
  for (const EventRecord& e : events)
    if (e.type == type && e.number == number) out.push_back(e);
  return out;
}

}  // namespace vnharness

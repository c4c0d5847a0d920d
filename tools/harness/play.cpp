// The headless play session.
#include "tools/harness/play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/app/app_services.h"
#include "engine/app/platform_shell.h"
#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"
#include "engine/audio/al/al_records.h"
#include "engine/core/array.h"
#include "engine/core/compiled_game.h"
#include "engine/core/crc32.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/runtime_error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/io/directories.h"
#include "engine/lib/buffer.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/input_state.h"
#include "engine/platform/timing.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"

namespace vnharness {

// Records each draw call with the vertex colour and alpha it starts with and the blend state
// it is drawn under; the device log itself is dropped every frame.
class DrawRecorder : public RecordingBackend {
 public:
  std::vector<std::string> lines;
  void SetBlendState(const GpuBlendDesc& d) override {
    RecordingBackend::SetBlendState(d);
    blend_ = d;
  }
  void Clear(uint32_t what, uint32_t colour, float depth, uint32_t stencil) override {
    RecordingBackend::Clear(what, colour, depth, stencil);
    char line[96];
    std::snprintf(line, sizeof line, "clear %u colour 0x%08x", what, colour);
    lines.emplace_back(line);
  }
  void DrawBuiltin(int32_t kind, int32_t layout, bool lit, uint32_t buffer, int32_t offset, int32_t count) override {
    RecordingBackend::DrawBuiltin(kind, layout, lit, buffer, offset, count);
    // The colour sits after the position (and the normal in the model layout), as ABGR bytes.
    const size_t at = layout == 36 ? 24 : 12;
    uint32_t colour = 0;
    if (lastDrawBytes.size() >= at + 4) std::memcpy(&colour, lastDrawBytes.data() + at, 4);
    char line[192];
    std::snprintf(line, sizeof line,
                  "draw kind %d layout %d count %d colour 0x%06x alpha %.3f blend %d 0x%x 0x%x 0x%x 0x%x", kind,
                  layout, count, colour & 0xFFFFFFu, static_cast<double>(colour >> 24) / 255.0, blend_.enable ? 1 : 0,
                  blend_.srcColour, blend_.destColour, blend_.srcAlpha, blend_.destAlpha);
    lines.emplace_back(line);
  }

 private:
  GpuBlendDesc blend_{};
};

namespace {

Play* s_Active = nullptr;

// An error no script caught: thrown back to the driver instead of ending the process.
struct GameEnded {
  int code;
  std::string message;
};
void EndByThrow(int code, const char* message) { throw GameEnded{code, message ? message : ""}; }

// --- The harness's compiled table ---------------------------------------------------------

template <int N>
void PlayEvent(KXObjectBase* self, KXObjectBase* other) {
  if (s_Active && s_Active->behaviour) s_Active->behaviour(N, self, other);
}

template <int N>
RValue* PlayScript(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (s_Active && s_Active->script) s_Active->script(N - kCodeSlots, self, result, argc, args);
  return result;
}

struct HarnessGame {
  std::array<std::array<char, 32>, kCodeSlots + kScriptSlots> names{};
  std::array<CompiledFunctionEntry, kCodeSlots + kScriptSlots> table{};
  VariableRef* variables[1] = {nullptr};
  FunctionRef* functions[1] = {nullptr};
  CompiledGameInfo info{};
};

template <int... N>
void FillTable(HarnessGame* g, std::integer_sequence<int, N...>) {
  ((g->table[N].function = N < kCodeSlots ? CompiledFunction{.event = PlayEvent<N>}
                                          : CompiledFunction{.script = PlayScript<N>}),
   ...);
}

const HarnessGame& MakeHarnessGame() {
  static HarnessGame g;
  static bool made = false;
  if (made) return g;
  FillTable(&g, std::make_integer_sequence<int, kCodeSlots + kScriptSlots>{});
  for (int32_t i = 0; i < kCodeSlots + kScriptSlots; ++i) {
    if (i < kCodeSlots) std::snprintf(g.names[i].data(), g.names[i].size(), "tsl_Object_play_%d", i);
    else std::snprintf(g.names[i].data(), g.names[i].size(), "tsl_Script_play_%d", i - kCodeSlots);
    g.table[i].name = g.names[i].data();
    g.table[i].functionRef = nullptr;
  }
  g.info = CompiledGameInfo{nullptr, 0, 0, 0, kCodeSlots + kScriptSlots, g.variables, g.functions, g.table.data(),
                            nullptr};
  made = true;
  return g;
}

// --- Input without a window: the scripted events and four virtual pads ----------------------

struct VirtualPad {
  bool connected = false;
  float buttons[kScriptPadButtons] = {};
  float axes[kScriptPadAxes] = {};
};
VirtualPad s_Pads[kScriptPadSlots];

void InitInput() {
  IO_Init();
  Gamepad_SetSlotCount(kScriptPadSlots);
  for (int32_t s = 0; s < kScriptPadSlots; ++s) Gamepad_SetSlot(s, new CGamepad(kScriptPadButtons, kScriptPadAxes));
}

void UpdateInput() {
  for (int32_t s = 0; s < kScriptPadSlots; ++s) {
    CGamepad* pad = Gamepad_Slot(s);
    if (!pad) continue;
    pad->Update(s_Pads[s].buttons, s_Pads[s].axes);
    pad->SetConnected(s_Pads[s].connected);
  }
  IO_UpdateFrame();
}

void ShutdownInput() {
  IO_End();
  for (int32_t s = 0; s < Gamepad_SlotCount(); ++s) {
    delete Gamepad_Slot(s);
    Gamepad_SetSlot(s, nullptr);
  }
  Gamepad_SetSlotCount(0);
}

// --- The clock and what reads the wall clock -----------------------------------------------

int64_t Now(void* user) { return static_cast<Play*>(user)->now; }
void Sleep(void* user, int64_t us) { static_cast<Play*>(user)->now += us; }
int64_t Adjust(void*, int64_t us) { return us; }

uint32_t s_RandomizeState = 0;
int64_t s_ClockStart = 0;

// randomize draws its seed from the run's seed, not the wall clock, so runs repeat.
void PlayRandomize(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  s_RandomizeState = s_RandomizeState * 1664525u + 1013904223u;
  RValueAssignReal(&result, static_cast<double>(Random_SetSeed(s_RandomizeState)));
}

void PlayGetTimer(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueAssignReal(&result, static_cast<double>(s_Active ? s_Active->now - s_ClockStart : 0));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

int32_t VariableId(const char* name) {
  if (!name || !*name) return -1;
  return VarName_FindForKind(name, 0);
}

}  // namespace

const CompiledGameInfo* Play_HarnessGame() { return &MakeHarnessGame().info; }

namespace {
const CompiledGameInfo* s_GameCode = nullptr;
GameCodeProvider s_GameCodeProvider = nullptr;
}  // namespace
void Play_SetGameCode(const CompiledGameInfo* game) { s_GameCode = game; }
void Play_SetGameCodeProvider(GameCodeProvider provider) { s_GameCodeProvider = provider; }
const CompiledGameInfo* Play_GameCode() {
  if (!s_GameCode && s_GameCodeProvider) s_GameCode = s_GameCodeProvider();
  return s_GameCode;
}

// --- Life cycle -----------------------------------------------------------------------------

Play::Play() = default;

Play::~Play() {
  if (open_) Close();
  RemoveSaveArea();
}

bool Play::Running() const { return open_ && g_RunnerRunning && ended < 0; }

bool Play::NewSaveArea(std::string* error) {
  RemoveSaveArea();
  char name[] = "/tmp/vnplayXXXXXX";
  if (!mkdtemp(name)) {
    *error = "no temporary save area";
    return false;
  }
  saveDir_ = std::string(name) + "/";
  files_.clear();
  return true;
}

void Play::RemoveSaveArea() {
  if (saveDir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(saveDir_, ignored);
  saveDir_.clear();
}

bool Play::Open(const PlayOptions& options, std::string* error) {
  if (open_ || s_Active) {
    *error = "a run is already open";
    return false;
  }
  if (options.dataPath.empty() || access(options.dataPath.c_str(), R_OK) != 0) {
    *error = "cannot read the data file '" + options.dataPath + "'";
    return false;
  }
  if (!NewSaveArea(error)) return false;
  s_Active = this;
  room_ = options.room;
  seed_ = options.seed;
  roomError_.clear();
  lastError.clear();
  ended = -1;
  frame = 0;
  queued_.clear();
  record.clear();
  for (VirtualPad& p : s_Pads) p = VirtualPad{};

  saved_[0] = g_DebugConsole;
  saved_[1] = g_ErrorConsole;
  saved_[2] = g_ReleaseConsole;
  services_ = RunnerServices{};
  cores_ = GameServiceCores{};
  App_FillServices(&services_, &cores_, false);
  services_.initInput = InitInput;
  services_.updateInput = UpdateInput;
  services_.shutdownInput = ShutdownInput;
  // Headless play mixes into SDL's silent driver unless the caller chose one.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  App_InstallSubsystems();
  savedServices_ = g_RunnerServices;
  savedCores_ = g_GameServiceCores;
  g_RunnerServices = &services_;
  g_GameServiceCores = &cores_;
  PlatformShell_InstallInput();
  PlatformShell_InstallAudio();
  if (options.recordDraws) {
    draws_ = std::make_unique<DrawRecorder>();
    Gpu_InstallServices(draws_.get());
  }
  clock_ = FrameClock{Now, Sleep, Adjust, this};
  FrameTick_SetClock(&clock_);
  // Play runs the ticks itself (Step): the loop's own hooks stay unset.
  hooks_ = RunnerLoopHooks{nullptr, nullptr, Started, nullptr, this, GameLoaded};
  Runner_SetLoopHooks(&hooks_);
  Runner_SetCompiledGame(options.game ? options.game : Play_HarnessGame());
  Exception_SetUnhandledEnd(EndByThrow);

  commandLine_ = "-game \"" + options.dataPath + "\"";
  if (!options.options.empty()) commandLine_ += " " + options.options;
  int32_t started = 0;
  try {
    started = Runner_Begin(commandLine_.c_str(), "");
  } catch (const GameEnded& e) {
    // An error nobody caught while the game loaded (the global scripts run then); the runner
    // has shut the run down.
    *error = e.message;
    Close();
    return false;
  }
  open_ = started == RUNNER_CONTINUE;  // else nothing was left open
  if (started != RUNNER_CONTINUE || !g_RunnerRunning) {
    *error = !roomError_.empty() ? roomError_ : "the game did not start (exit code " + std::to_string(started) + ")";
    for (const HeapString& l : this->error.lines) {
      error->push_back('\n');
      error->append(l.c_str());
    }
    Close();
    return false;
  }
  return true;
}

int32_t Play::Close() {
  int32_t code = 0;
  if (open_ && s_Active == this) {
    // The game ends here, its room end and game end events caught as a frame's are; the run
    // then shuts down without ending it again.
    try {
      EndGame();
    } catch (const GameEnded& e) {
      lastError = e.message;
    } catch (const KXTSLException& e) {
      lastError = e.Message() ? e.Message() : "";
    }
    g_RunnerRunning = true;
    code = Runner_Finish();
  }
  open_ = false;
  if (s_Active != this) return code;
  if (draws_) {
    Gpu_Uninstall();
    draws_.reset();
  }
  globals_.reset();
  // A run that ended while it loaded never reached the runner's shutdown: its pads go here.
  if (Gamepad_SlotCount() > 0) ShutdownInput();
  PlatformShell_Uninstall();
  g_RunnerServices = savedServices_;
  g_GameServiceCores = savedCores_;
  Runner_SetLoopHooks(nullptr);
  Runner_SetCompiledGame(nullptr);
  Exception_SetUnhandledEnd(nullptr);
  FrameTick_SetClock(nullptr);
  g_DebugConsole = saved_[0];
  g_ErrorConsole = saved_[1];
  g_ReleaseConsole = saved_[2];
  s_Active = nullptr;
  return code;
}

void Play::Started(void* user) {
  auto* p = static_cast<Play*>(user);
  g_DebugConsole = &p->debug;
  g_ErrorConsole = &p->error;
  g_ReleaseConsole = &p->release;
}

void Play::GameLoaded(void* user) {
  auto* p = static_cast<Play*>(user);
  Function_ReplaceByName("randomize", PlayRandomize);
  Function_ReplaceByName("randomise", PlayRandomize);
  Function_ReplaceByName("get_timer", PlayGetTimer);
  // The globals as the global scripts left them, for every fresh game after this one.
  p->globalNames_ = VarName_GlobalTableLength();
  p->containersAtLoad_ = false;
  for (int32_t kind : {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID, DS_KIND_PRIORITY}) {
    int32_t most = 0, length = 0;
    if (Ds_CountLive(kind, &most, &length) > 0) p->containersAtLoad_ = true;
  }
  p->globals_ = std::make_unique<Buffer_Standard>(1024, buffer_grow, 1);
  if (!Variable_SaveGlobals(p->globals_.get())) p->globals_.reset();
  p->PrepareFreshGame(p->seed_);
  if (!p->room_.empty()) {
    p->roomIndex_ = Room_FindByName(p->room_.c_str());
    if (p->roomIndex_ < 0) {
      p->roomError_ = "no room named '" + p->room_ + "'";
      g_NewRoomCode = ROOM_CODE_END_GAME;  // the first room is not entered
      return;
    }
    g_NewRoomCode = p->roomIndex_;
  }
}

void Play::PrepareFreshGame(uint32_t seed) {
  seed_ = seed;
  Random_SetSeed(seed);
  s_RandomizeState = seed;
  s_ClockStart = now;
  Directories_Use(nullptr, nullptr, nullptr, saveDir_.c_str());
  Room_SetLastInstanceId(static_cast<int32_t>(Data_GetHeader().lastInstanceId));
  for (VirtualPad& p : s_Pads) p = VirtualPad{};
  if (g_RunnerServices && g_RunnerServices->clearInput) g_RunnerServices->clearInput();
}

bool Play::Reset(const std::string& room, uint32_t seed, std::string* error) {
  if (!open_) {
    *error = "no run is open";
    return false;
  }
  int32_t index = -1;
  if (!room.empty() && (index = Room_FindByName(room.c_str())) < 0) {
    *error = "no room named '" + room + "'";
    return false;
  }
  try {
    EndGame();
  } catch (const GameEnded& e) {
    lastError = e.message;
  } catch (const KXTSLException& e) {
    lastError = e.Message() ? e.Message() : "";
  }
  RuntimeError_Reset();  // a new game reports its errors again
  Code_RestoreCompiledFunctions();
  // Containers the global scripts made at load belong to the loaded state the globals point
  // at: then the played game's containers stay too.
  if (!containersAtLoad_) DsTables_DestroyAll();
  try {
    if (globals_) {
      globals_->Seek(0, 0);
      Variable_LoadGlobals(globals_.get());
    }
    // Globals first named while playing are forgotten.
    RValue unset;
    unset.flags = 0;
    RValueInitUnset(&unset);
    for (int32_t i = globalNames_; i < VarName_GlobalTableLength(); ++i)
      Variable_SetGlobal(VARIABLE_ID_NAMED_BASE + i, ARRAY_INDEX_WHOLE, &unset);
  } catch (const KXTSLException& e) {
    lastError = e.Message() ? e.Message() : "";
  }
  if (!NewSaveArea(error)) return false;
  queued_.clear();
  record.clear();
  voices_.clear();
  frame = 0;
  ended = -1;
  g_ExitCode = 0;
  g_QuitFromWindow = false;
  const int64_t drawn = g_RunValues.drawnFrames;
  g_RunValues = RunValues();
  g_RunValues.drawnFrames = drawn;
  PrepareFreshGame(seed);
  g_RunnerRunning = true;
  g_NewRoomCode = index;
  lastError.clear();
  try {
    StartGame();
  } catch (const GameEnded& e) {
    lastError = e.message;
    g_RunnerRunning = false;
  } catch (const KXTSLException& e) {
    lastError = e.Message() ? e.Message() : "";
    g_RunnerRunning = false;
  }
  if (!g_RunnerRunning) {
    *error = lastError.empty() ? "the game did not start" : lastError;
    return false;
  }
  return true;
}

// --- Frames ---------------------------------------------------------------------------------

void Play::ApplyInput(const ScriptedInput& e) {
  switch (e.kind) {
    case ScriptedInput::KEY_DOWN: Input_KeyEvent(e.code, true, false); break;
    case ScriptedInput::KEY_REPEAT: Input_KeyEvent(e.code, true, true); break;
    case ScriptedInput::KEY_UP: Input_KeyEvent(e.code, false, false); break;
    case ScriptedInput::CHAR: Input_OnChar(static_cast<uint32_t>(e.code)); break;
    case ScriptedInput::MOUSE_MOVE: Input_OnMouseMove(e.x, e.y); break;
    case ScriptedInput::MOUSE_DOWN: Input_OnMouseDown(e.code, e.x, e.y); break;
    case ScriptedInput::MOUSE_UP: Input_OnMouseUp(e.code, e.x, e.y); break;
    case ScriptedInput::WHEEL_UP: Input_OnWheelUp(); break;
    case ScriptedInput::WHEEL_DOWN: Input_OnWheelDown(); break;
    case ScriptedInput::PAD_CONNECT: s_Pads[e.slot].connected = true; break;
    case ScriptedInput::PAD_DISCONNECT: s_Pads[e.slot] = VirtualPad{}; break;
    case ScriptedInput::PAD_BUTTON_DOWN: s_Pads[e.slot].buttons[e.code] = 1.0f; break;
    case ScriptedInput::PAD_BUTTON_UP: s_Pads[e.slot].buttons[e.code] = 0.0f; break;
    case ScriptedInput::PAD_AXIS: s_Pads[e.slot].axes[e.code] = e.value; break;
  }
}

void Play::Queue(const ScriptedInput& event) { queued_.push_back(event); }

void Play::Queue(const std::vector<ScriptedInput>& events) {
  queued_.insert(queued_.end(), events.begin(), events.end());
}

void Play::BeforeTick(void* user) {
  auto* p = static_cast<Play*>(user);
  const int64_t next = p->frame + 1;
  std::vector<ScriptedInput> later;
  for (const ScriptedInput& e : p->queued_) {
    if (e.frame <= next) p->ApplyInput(e);
    else later.push_back(e);
  }
  p->queued_.swap(later);
}

bool Play::StopAfterTick(void* user) {
  auto* p = static_cast<Play*>(user);
  ++p->frame;
  if (p->recording) {
    p->RecordFrame();
  } else if (p->draws_) {
    p->draws_->lines.clear();
    p->draws_->log.clear();
  }
  if (p->afterFrame) p->afterFrame(p->frame);
  return false;
}

int64_t Play::Step(int64_t count) {
  int64_t ran = 0;
  while (ran < count && Running()) {
    BeforeTick(this);
    Input_TakePointerSnapshot();
    try {
      FrameTick();
    } catch (const GameEnded& e) {
      // An error no script caught ends the game; the driver reads why instead of the process
      // ending as a player's would.
      lastError = e.message;
      g_ExitCode = e.code;
      g_RunnerRunning = false;
    } catch (const KXTSLException& e) {
      lastError = e.Message() ? e.Message() : "unhandled script error";
      g_ExitCode = 1;
      g_RunnerRunning = false;
    }
    if (g_ProcessMessages) g_ProcessMessages();
    if (!g_RunnerRunning && ended < 0) ended = g_ExitCode;
    StopAfterTick(this);
    ++ran;
  }
  return ran;
}

// --- Looking in -----------------------------------------------------------------------------

std::string Play::RoomName() {
  if (!Room_Current()) return "";
  const char* name = Room_GetName(Room_CurrentIndex());
  return name ? name : "";
}

std::vector<CInstance*> Play::InstancesOf(const char* object, bool withChildren) {
  std::vector<CInstance*> out;
  const int32_t index = Object_FindByName(object);
  CObjectDef* def = index >= 0 ? Object_FindByIndex(index) : nullptr;
  if (!def) return out;
  const InstanceList& list = withChildren ? def->instancesWithDescendants : def->instances;
  for (InstanceListNode* n = list.first; n; n = n->next) {
    auto* in = static_cast<CInstance*>(n->instance);
    if (!(in->flags & INSTANCE_GONE_MASK)) out.push_back(in);
  }
  return out;
}

CInstance* Play::First(const char* object) {
  const std::vector<CInstance*> all = InstancesOf(object);
  return all.empty() ? nullptr : all.front();
}

InstanceView Play::View(const CInstance* in) {
  const char* name = Object_GetName(in->objectIndex);
  return InstanceView{in->id, name ? name : "", in->x, in->y, in->spriteIndex, in->imageIndex};
}

bool Play::Global(const char* name, RValue* out) {
  RValueInitUnset(out);
  const int32_t id = name && *name ? VarName_FindOrAddGlobal(name) : -1;
  if (id < 0) return false;
  RValue v;
  v.flags = 0;
  RValueInitUnset(&v);
  bool ok = false;
  try {
    ok = Variable_GetGlobal(id, ARRAY_INDEX_WHOLE, &v, false, false) && RValueKindOf(&v) != RVK_UNSET;
  } catch (const KXTSLException&) {
    ok = false;
  }
  if (ok) RValueCopyConstruct(out, &v);
  RValueDestroy(&v);
  return ok;
}

bool Play::Var(CInstance* instance, const char* name, RValue* out) {
  RValueInitUnset(out);
  const int32_t id = VariableId(name);
  if (!instance || id < 0) return false;
  RValue v;
  v.flags = 0;
  RValueInitUnset(&v);
  bool ok = false;
  try {
    ok = Variable_GetSelf(instance, id, ARRAY_INDEX_WHOLE, &v, false, false) && RValueKindOf(&v) != RVK_UNSET;
  } catch (const KXTSLException&) {
    ok = false;
  }
  if (ok) RValueCopyConstruct(out, &v);
  RValueDestroy(&v);
  return ok;
}

namespace {
double RealOf(const RValue& v, double fallback) {
  switch (RValueKindOf(&v)) {
    case RVK_NUMBER: return v.val;
    case RVK_INT32: return v.v32;
    case RVK_INT64: return static_cast<double>(v.v64);
    case RVK_BOOL: return v.val;
    default: return fallback;
  }
}
}  // namespace

double Play::GlobalReal(const char* name, double fallback) {
  RValue v;
  const bool ok = Global(name, &v);
  const double d = ok ? RealOf(v, fallback) : fallback;
  RValueDestroy(&v);
  return d;
}

double Play::VarReal(CInstance* instance, const char* name, double fallback) {
  RValue v;
  const bool ok = Var(instance, name, &v);
  const double d = ok ? RealOf(v, fallback) : fallback;
  RValueDestroy(&v);
  return d;
}

std::string Play::Text(const RValue& value) {
  if (RValueKindOf(&value) == RVK_UNSET) return "<unset>";
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  std::string out;
  try {
    RValueAppendText(&write, &start, &capacity, &value);
    if (start) out = start;
  } catch (const KXTSLException&) {
    out = "<unprintable>";
  }
  MemoryManager_Free(start);
  return out;
}

std::string Play::GlobalText(const char* name) {
  RValue v;
  const std::string s = Global(name, &v) ? Text(v) : "";
  RValueDestroy(&v);
  return s;
}

std::string Play::VarText(CInstance* instance, const char* name) {
  RValue v;
  const std::string s = Var(instance, name, &v) ? Text(v) : "";
  RValueDestroy(&v);
  return s;
}

// --- Changing -------------------------------------------------------------------------------

bool Play::SetGlobal(const char* name, const RValue& value) {
  if (!name || !*name) return false;
  try {
    Variable_SetGlobal(VarName_FindOrAddGlobal(name), ARRAY_INDEX_WHOLE, &value);
  } catch (const KXTSLException&) {
    return false;
  }
  return true;
}

bool Play::SetVar(CInstance* instance, const char* name, const RValue& value) {
  if (!instance || !name || !*name) return false;
  try {
    return Variable_SetSelf(instance, VarName_FindOrAdd(name), ARRAY_INDEX_WHOLE, &value);
  } catch (const KXTSLException&) {
    return false;
  }
}

bool Play::SetGlobalReal(const char* name, double value) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, value);
  return SetGlobal(name, v);
}

bool Play::SetVarReal(CInstance* instance, const char* name, double value) {
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, value);
  return SetVar(instance, name, v);
}

CInstance* Play::Place(const char* object, float x, float y, const std::vector<std::pair<std::string, double>>& reals,
                       const std::vector<std::pair<std::string, std::string>>& texts) {
  const int32_t index = Object_FindByName(object);
  CObjectDef* def = index >= 0 ? Object_FindByIndex(index) : nullptr;
  if (!def) {
    lastError = std::string("no object named '") + (object ? object : "") + "'";
    return nullptr;
  }
  if (!Room_Current()) {
    lastError = "no room to place an instance in";
    return nullptr;
  }
  // The variables go in through a create struct, as instance_create_depth's do: set before the
  // create event runs.
  KXObjectBase* vars = KXObjectBase_Alloc(CompiledGame_StructSlotCount(), RVK_UNSET, OBJECT_KIND_STRUCT, false);
  if (vars) GC_AddRootObject(vars);
  CInstance* made = nullptr;
  try {
    for (const auto& [name, value] : reals) {
      RValue v;
      v.flags = 0;
      RValueFromReal(&v, value);
      Variable_SetSelf(vars, VarName_FindOrAdd(name.c_str()), ARRAY_INDEX_WHOLE, &v);
    }
    for (const auto& [name, text] : texts) {
      RValue v;
      v.flags = 0;
      RValueInitString(&v, text.c_str());
      Variable_SetSelf(vars, VarName_FindOrAdd(name.c_str()), ARRAY_INDEX_WHOLE, &v);
      RValueDestroy(&v);
    }
    made = Instance_CreateDepth(index, x, y, static_cast<float>(def->depth), nullptr, vars);
    UpdateActiveLists();
  } catch (const GameEnded& e) {
    lastError = e.message;
    g_RunnerRunning = false;
    made = nullptr;
  } catch (const KXTSLException& e) {
    lastError = e.Message() ? e.Message() : "placing failed";
    made = nullptr;
  }
  if (vars) GC_RemoveRootObject(vars);
  return made;
}

int32_t Play::Swap(const char* name, CompiledFunction replacement) {
  return Code_SwapCompiledFunction(name, replacement, nullptr);
}

void Play::Restore() { Code_RestoreCompiledFunctions(); }

// --- The record -----------------------------------------------------------------------------

void Play::ScanVoices(std::vector<std::string>* lines) {
  // The device layer's sources, as far as a run makes any: a start and a stop each make a
  // line, and every playing source its gain and pitch each frame.
  std::map<uint32_t, int32_t> now;
  if (ALCcontext* context = AL_CurrentContext()) {
    MutexLock lock(&context->m_Lock);
    for (const ALsource* s = context->m_pSourceHead; s; s = s->m_pNext) {
      now[s->m_Id] = s->m_State;
      const auto old = voices_.find(s->m_Id);
      const int32_t was = old == voices_.end() ? AL_INITIAL : old->second;
      const char* sound = s->m_pCurrentBuffer && s->m_pCurrentBuffer->m_pName ? s->m_pCurrentBuffer->m_pName
                          : s->m_pQueueHead && s->m_pQueueHead->m_pName ? s->m_pQueueHead->m_pName
                                                                         : "";
      // A short sound can start and end between two scans on a busy machine: both lines.
      const bool playedBetween = s->m_State == AL_STOPPED && old == voices_.end();
      if ((s->m_State == AL_PLAYING && was != AL_PLAYING) || playedBetween)
        lines->push_back(Format("sound started voice %u%s%s", s->m_Id, *sound ? " " : "", sound));
      if (playedBetween) lines->push_back(Format("sound stopped voice %u%s%s", s->m_Id, *sound ? " " : "", sound));
      if (s->m_State != AL_PLAYING && was == AL_PLAYING)
        lines->push_back(Format("sound stopped voice %u%s%s", s->m_Id, *sound ? " " : "", sound));
      if (s->m_State == AL_PLAYING)
        lines->push_back(Format("voice %u gain %.4f pitch %.4f", s->m_Id, static_cast<double>(s->m_TargetGain),
                                static_cast<double>(s->m_Pitch)));
    }
  }
  for (const auto& [id, state] : voices_)
    if (state == AL_PLAYING && !now.count(id)) lines->push_back(Format("sound stopped voice %u", id));
  voices_.swap(now);
}

void Play::ScanFiles(std::vector<std::string>* lines) {
  namespace fs = std::filesystem;
  std::map<std::string, std::pair<int64_t, uint32_t>> now;
  std::error_code ec;
  if (!saveDir_.empty()) {
    for (fs::recursive_directory_iterator it(saveDir_, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const uint32_t crc = Crc32_Update(0, bytes.data(), static_cast<int64_t>(bytes.size()));
      now[fs::relative(it->path(), saveDir_, ec).generic_string()] = {static_cast<int64_t>(bytes.size()), crc};
    }
  }
  for (const auto& [path, sizeAndCrc] : now) {
    auto old = files_.find(path);
    if (old == files_.end() || old->second != sizeAndCrc)
      lines->push_back(Format("file %s size %" PRId64 " crc %08x", path.c_str(), sizeAndCrc.first, sizeAndCrc.second));
  }
  for (const auto& [path, sizeAndCrc] : files_)
    if (!now.count(path)) lines->push_back("file removed " + path);
  files_.swap(now);
}

std::string Play::FrameBlock() {
  std::vector<std::string> lines;
  lines.push_back(Format("frame %" PRId64 " room %s", frame, RoomName().c_str()));
  if (CRoom* room = Room_Current()) {
    for (CInstance* in = room->active.first; in; in = in->roomNext) {
      if (in->flags & INSTANCE_GONE_MASK) continue;
      const InstanceView v = View(in);
      lines.push_back(Format("  %s %d x %g y %g sprite %d image %g", v.object.c_str(), v.id, static_cast<double>(v.x),
                             static_cast<double>(v.y), v.sprite, static_cast<double>(v.image)));
    }
  }
  if (draws_) {
    for (const std::string& l : draws_->lines) lines.push_back("  " + l);
    draws_->lines.clear();
    draws_->log.clear();
  }
  // Sounds started and stopped and each voice's gain and pitch, from the device layer; what the
  // audio manager will add of its own (its sound names, emitters) comes in through recordMore.
  std::vector<std::string> voices;
  ScanVoices(&voices);
  for (const std::string& l : voices) lines.push_back("  " + l);
  if (recordMore) {
    std::vector<std::string> more;
    recordMore(&more);
    for (const std::string& l : more) lines.push_back("  " + l);
  }
  std::vector<std::string> files;
  ScanFiles(&files);
  for (const std::string& l : files) lines.push_back("  " + l);
  if (!lastError.empty() && ended >= 0 && frame > 0) lines.push_back("  ended: " + lastError);
  std::string block;
  for (const std::string& l : lines) block += l + "\n";
  return block;
}

void Play::RecordFrame() { record += FrameBlock(); }

}  // namespace vnharness

// Playing a game's data file headless: one run kept open while a driver steps its frames,
// feeds scripted input, looks at and changes its instances and variables, swaps compiled
// functions for test doubles, starts fresh games in any room without reloading, and keeps a
// per-frame text record (instances, draw calls, files written) that replays byte for byte.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/startup.h"
#include "engine/runner/builtins/game_cores.h"
#include "tools/harness/harness.h"
#include "tools/harness/input_script.h"

class CInstance;
class IBuffer;
class KXObjectBase;
struct CompiledGameInfo;
struct RValue;

namespace vnharness {

class DrawRecorder;

struct PlayOptions {
  std::string dataPath;
  std::string room;     // the room to start in; "" the data file's first room
  uint32_t seed = 1;    // the random generator's seed (randomize draws from it too)
  // The compiled game code; null: the harness's own logged slots (writer-built games).
  const CompiledGameInfo* game = nullptr;
  bool recordDraws = false;  // draw through a recording device and record each draw call
  std::string options;       // more command-line options
};

// An instance's line in the record, and what tests compare.
struct InstanceView {
  int32_t id;
  std::string object;
  float x, y;
  int32_t sprite;
  float image;
};

class Play {
 public:
  Play();
  ~Play();  // closes an open run
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;

  // Starts the runner over the data file up to its first frame; false with the reason when
  // the file is missing or broken, the room unknown, or another run is open.
  bool Open(const PlayOptions& options, std::string* error);
  // Ends the run (room end and game end events run); its exit code.
  int32_t Close();
  bool IsOpen() const { return open_; }
  // The game still runs: it did not end, fail or get closed.
  bool Running() const;

  // Runs up to count frames; the frames run (fewer once the game ends).
  int64_t Step(int64_t count = 1);
  // Queues an event for the frame it names (counted as `frame` counts: a frame at or before
  // the current one arrives before the next).
  void Queue(const ScriptedInput& event);
  void Queue(const std::vector<ScriptedInput>& events);

  // A new game without reading the data file again: the old game ends (its room end and game
  // end events run), then globals go back to their values after loading, instance ids,
  // containers (unless loading made some), input, the swapped functions and the record start
  // over, the save area is a new empty folder, the generator takes seed, and the game starts in
  // room ("" the first).
  bool Reset(const std::string& room, uint32_t seed, std::string* error);

  // Frames run since Open or Reset.
  int64_t frame = 0;

  // --- Looking in ------------------------------------------------------------------------
  static std::string RoomName();
  // Live instances of the object (with children's when asked), in the object's list order.
  static std::vector<CInstance*> InstancesOf(const char* object, bool withChildren = false);
  static CInstance* First(const char* object);
  static InstanceView View(const CInstance* instance);
  // The variable's value copied into out (the caller destroys it); false when not set.
  static bool Global(const char* name, RValue* out);
  static bool Var(CInstance* instance, const char* name, RValue* out);
  // Numbers and texts of a variable; fallback / "" when not set or of another kind.
  static double GlobalReal(const char* name, double fallback = 0.0);
  static double VarReal(CInstance* instance, const char* name, double fallback = 0.0);
  static std::string GlobalText(const char* name);
  static std::string VarText(CInstance* instance, const char* name);
  // The printed form of a value ("<unset>" for an unset one).
  static std::string Text(const RValue& value);

  // --- Changing -------------------------------------------------------------------------
  static bool SetGlobal(const char* name, const RValue& value);
  static bool SetVar(CInstance* instance, const char* name, const RValue& value);
  static bool SetGlobalReal(const char* name, double value);
  static bool SetVarReal(CInstance* instance, const char* name, double value);
  // Places an instance of the object with these variables set before its create event runs;
  // null (with the reason in lastError) for an unknown object or outside a room.
  CInstance* Place(const char* object, float x, float y, const std::vector<std::pair<std::string, double>>& reals = {},
                   const std::vector<std::pair<std::string, std::string>>& texts = {});
  // Swaps the compiled function of that code name for a test double until Restore or Reset;
  // the entries changed (0: no such name).
  int32_t Swap(const char* name, CompiledFunction replacement);
  void Restore();

  // --- The record -----------------------------------------------------------------------
  bool recording = false;
  std::string record;  // one block per frame while recording
  // Lines of the current frame the caller adds (sounds and voices once the audio manager
  // keeps them); called once per frame while recording.
  std::function<void(std::vector<std::string>* lines)> recordMore;
  // The block of the frame just run.
  std::string FrameBlock();

  // What the harness's own code slots run (Play_HarnessGame).
  std::function<void(int32_t code, KXObjectBase* self, KXObjectBase* other)> behaviour;
  std::function<void(int32_t slot, KXObjectBase* self, RValue* result, int argc, RValue** args)> script;

  // Runs after every frame, with the frames run since Open or Reset.
  std::function<void(int64_t frame)> afterFrame;

  const std::string& SaveDirectory() const { return saveDir_; }
  LineConsole release, debug, error;
  std::string lastError;       // the last unhandled script error or refused request
  int32_t ended = -1;          // the exit code once the game ended by itself, else -1
  int64_t now = 1000000;       // the fake clock, microseconds

 private:
  static void BeforeTick(void* user);
  static bool StopAfterTick(void* user);
  static void Started(void* user);
  static void GameLoaded(void* user);
  void PrepareFreshGame(uint32_t seed);
  bool NewSaveArea(std::string* error);
  void RemoveSaveArea();
  void ApplyInput(const ScriptedInput& e);
  void RecordFrame();
  void ScanFiles(std::vector<std::string>* lines);
  void ScanVoices(std::vector<std::string>* lines);

  bool open_ = false;
  std::string room_;
  uint32_t seed_ = 1;
  int32_t roomIndex_ = -1;
  std::string roomError_;
  std::string saveDir_;
  std::string commandLine_;
  std::vector<ScriptedInput> queued_;
  std::map<std::string, std::pair<int64_t, uint32_t>> files_;  // path -> size, CRC-32
  std::map<uint32_t, int32_t> voices_;                         // source id -> state
  RunnerServices services_{};
  GameServiceCores cores_{};
  FrameClock clock_{};
  RunnerLoopHooks hooks_{};
  std::unique_ptr<DrawRecorder> draws_;
  std::unique_ptr<IBuffer> globals_;  // the globals as loading left them
  int32_t globalNames_ = 0;           // the global names known after loading
  bool containersAtLoad_ = false;     // the global scripts made containers
  tagIConsole* saved_[3] = {};
  const RunnerServices* savedServices_ = nullptr;
  const GameServiceCores* savedCores_ = nullptr;
};

// The compiled table of writer-built games: code index i < kCodeSlots is the event
// "tsl_Object_play_<i>" and runs Play::behaviour; kCodeSlots + s is the script
// "tsl_Script_play_<s>" and runs Play::script.
const CompiledGameInfo* Play_HarnessGame();

// The game's own compiled code, once the game registers it (null until then); vn-play and the
// game's tests run the generated data file with it.
void Play_SetGameCode(const CompiledGameInfo* game);
// Asked once, on the first Play_GameCode, when no game code was set: programs that link the
// game register one from a static initialiser (tools/harness/game_code.cpp), and it binds the
// game's functions only when main has started and every registration is in.
using GameCodeProvider = const CompiledGameInfo* (*)();
void Play_SetGameCodeProvider(GameCodeProvider provider);
const CompiledGameInfo* Play_GameCode();

}  // namespace vnharness

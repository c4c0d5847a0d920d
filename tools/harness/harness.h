// A headless frame driver: builds a data file with the writer, runs the runner over it for a
// number of frames on a clock that never sleeps, and keeps the console output, every event
// that ran and the instances of the current room.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <new>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/console.h"

class CInstance;
struct CompiledGameInfo;
struct RValue;
class KXObjectBase;

namespace vnharness {

// What the harness keeps lives on the C heap, outside the runtime's memory statistics, so
// runs inside one process see the same figures.
template <typename T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() = default;
  template <typename U>
  HeapAllocator(const HeapAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const HeapAllocator<U>&) const { return true; }
};
using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;

// Code indexes 0 .. kCodeSlots - 1 of a harness game all log themselves and then run the
// harness's behaviour.
constexpr int32_t kCodeSlots = 64;
// Code indexes kCodeSlots .. kCodeSlots + kScriptSlots - 1 are compiled scripts that run the
// harness's script behaviour (a SCPT record names one by its code index).
constexpr int32_t kScriptSlots = 8;

struct EventRecord {
  int64_t frame;   // 0 before the first tick, then the tick (from 1) during which it ran
  int32_t code;    // the code index that ran
  int32_t selfId;  // the instance id, -1 for a self that is no instance
  int32_t type;    // the published event
  int32_t number;
  int32_t object;
};

// Keeps its lines, and writes them to standard output too when echo is set.
class LineConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override;
  // The lines as plain strings.
  std::vector<std::string> Lines() const;
  bool Has(const char* line) const;
  int32_t Count(const char* line) const;
  // Lines that begin with prefix.
  std::vector<std::string> StartingWith(const char* prefix) const;
  std::vector<HeapString, HeapAllocator<HeapString>> lines;
  bool echo = false;
};

using EventLog = std::vector<EventRecord, HeapAllocator<EventRecord>>;

// An input event as the window would record it; keys are virtual-key codes (the sided
// modifier codes 160-165 record as the window records them).
struct InputEvent {
  enum Kind : int32_t { KEY_DOWN, KEY_REPEAT, KEY_UP, CHAR, MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, WHEEL_UP, WHEEL_DOWN };
  Kind kind;
  int32_t code = 0;  // key, character or button
  int32_t x = 0;
  int32_t y = 0;
};

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Builds the data file from a writer description into a file of its own.
  bool Build(const std::string& description, std::string* error);
  const std::string& DataPath() const { return dataPath_; }

  // Runs the whole life cycle with this command line until frames ticks ran (as if the window
  // closed then) or the game ended; the exit code.
  int32_t Run(const std::string& commandLine, int64_t frames);
  // Run with "-game <DataPath()>" and extra options.
  int32_t RunGame(int64_t frames, const std::string& extra = "");

  // Records the event just before tick `frame` runs, in the order queued. The first frame makes
  // both halves of the input state alike, so what is queued for tick 1 is dropped as input
  // arriving before the first frame is: queue from tick 2.
  void QueueInput(int64_t frame, const InputEvent& event);
  void QueueInput(int64_t frame, InputEvent::Kind kind, int32_t code = 0, int32_t x = 0, int32_t y = 0) {
    QueueInput(frame, InputEvent{kind, code, x, y});
  }

  // The current room's active instances, in list order.
  static std::vector<CInstance*> Instances();
  static int32_t IdOf(const KXObjectBase* self);

  LineConsole release, debug, error;
  EventLog events;
  // Runs after a code index logged itself.
  std::function<void(int32_t code, KXObjectBase* self, KXObjectBase* other)> behaviour;
  // Runs when script slot (counted from 0) is called; result starts as the caller set it.
  std::function<void(int32_t slot, KXObjectBase* self, RValue* result, int argc, RValue** args)> script;
  // Runs after every tick, with the ticks completed.
  std::function<void(int64_t frame)> afterFrame;
  std::vector<int64_t, HeapAllocator<int64_t>> sleeps;  // every wait the tick asked of the clock
  std::string programDir;       // the program's folder the runner is told of ("" none)
  // The folder Build writes the data file into ("" a temporary one). The runner takes the data
  // file's folder as the program folder, the only place it loads native libraries from.
  std::string dataDir;
  int64_t now = 1000000;        // the fake clock, microseconds
  int64_t ticks = 0;  // ticks completed in the last Run (a restart counts on)
  int64_t frame = 0;  // the tick running
  int64_t frameLimit = 0;
  // Run the data file's own bytecode in the interpreter: no compiled code is installed, so the
  // behaviours above never run.
  bool bytecode = false;
  // The compiled game to run with; null runs the harness's own logging code slots.
  const CompiledGameInfo* game = nullptr;
  // Run on the OpenGL back end over an EGL surfaceless context instead of without graphics.
  bool gl = false;
  // A real window and its event pump, drawn by the OpenGL back end, paced by the real clock
  // (runs under a display or Xvfb).
  bool window = false;
  // The screen render target, or the presented image, as RGBA rows from the top; false
  // without a device. Call while a run is going (in behaviour or afterFrame).
  static bool CaptureScreenTarget(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height);
  static bool CapturePresented(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height);
  // The runtime's own bytes at the end of each run (a restart makes several runs).
  std::vector<int64_t, HeapAllocator<int64_t>> bytesAtEnd;
  // Input still to be recorded, with the tick it precedes.
  std::vector<std::pair<int64_t, InputEvent>, HeapAllocator<std::pair<int64_t, InputEvent>>> input;

 private:
  std::string dataPath_;
  tagIConsole* saved_[3] = {};
};

// The events of one type and number, in order.
std::vector<EventRecord> EventsOf(const EventLog& events, int32_t type, int32_t number);

}  // namespace vnharness

// Profiler: a call tree of timed regions per frame, dumped to a file or sent to the debugger.
#pragma once
#include <cstdint>

class IBuffer;

enum ProfilerCategory : uint32_t {
  PROFILE_BUILTIN = 0,
  PROFILE_CODE = 1,
  PROFILE_ENGINE = 6,
};

// Engine regions (category 6).
enum ProfilerRegion : uint32_t {
  PROFILE_HANDLE_COLLISION = 0,
  PROFILE_COLLISION_INSTANCE,
  PROFILE_COMPUTE_BOUNDING_BOX,
  PROFILE_PRECISE_COLLISION,
  PROFILE_HANDLE_STEP,
  PROFILE_HANDLE_INSTANCE_MOVEMENT,
  PROFILE_PHYSICS_WORLD_UPDATE,
  PROFILE_UPDATE_ACTIVE_LISTS,
  PROFILE_HANDLE_ALARM,
  PROFILE_HANDLE_MOUSE,
  PROFILE_HANDLE_OTHER,
  PROFILE_PARTICLE_UPDATE_ALL,
  PROFILE_DRAW_ROOM,
  PROFILE_DRAW_THE_ROOM,
  PROFILE_GRAPHICS_FLUSH,
  PROFILE_SPRITE_DRAW,
  PROFILE_SPRITE_DRAW_SIMPLE,
  PROFILE_SOUND_TICK,
  PROFILE_PROCESS_MESSAGES,
  PROFILE_MAINLOOP_PROCESS,
  PROFILE_ROOM_SPEED_SYNC,
  PROFILE_DO_A_STEP,
  PROFILE_ROUND_TRIP,
  PROFILE_PROFILE_CODE,
  PROFILE_TICK_DEBUGGER,
  PROFILE_START_FRAME,
  PROFILE_END_FRAME,
  PROFILE_REGION_COUNT,
};
const char* Profiler_RegionName(uint32_t index);  // "" outside the table

// Instrumented code tests this before Begin and End.
extern bool g_ProfilingActive;
// The overhead of the previous profiled frame, for the frame tick's own timing.
extern int64_t g_ProfilerLastOverhead;

// Microseconds; Timing_GetTimeUs unless a test installs its own.
using ProfilerClockFn = int64_t (*)();
void Profiler_SetClock(ProfilerClockFn clock);  // null: the runtime clock again

void Profiler_Init(const char* dumpFile, int32_t intervalSeconds);
void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
void Profiler_FrameStart();
void Profiler_FrameEnd();
void Profiler_BeginRegion(uint32_t category, uint32_t index);
void Profiler_EndRegion();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_EndIfActive();
bool Profiler_Dump();  // false when the file could not be opened
void Profiler_DumpAtExit();
void Profiler_SendFrames(IBuffer* buffer);
void Profiler_Free();

// What the tree holds, for the debugger view and tests.
struct ProfilerNode {
  uint32_t id;  // category << 28 | index
  uint64_t calls;
  uint64_t totalUs;
  int32_t firstChild;
  int32_t nextSibling;
  int32_t frameUs;
  int32_t reserved;
};
int32_t Profiler_NodeCount();
const ProfilerNode* Profiler_GetNode(int32_t index);  // null outside the table
int32_t Profiler_FrameCount();
const int32_t* Profiler_Records(int32_t* count);
const char* Profiler_DumpFileName();

// Scoped region marker.
class ProfilerScope {
 public:
  ProfilerScope(uint32_t category, uint32_t index) {
    if (g_ProfilingActive) Profiler_BeginRegion(category, index);
  }
  ~ProfilerScope() { Profiler_EndIfActive(); }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};

// Profiler: region stack, call tree, per-frame records, the dump file and the debugger reply.
#include "engine/runner/objects/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/io/path_mapping.h"
#include "engine/platform/timing.h"
#include "engine/lib/buffer.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/platform/runner_options.h"

bool g_ProfilingActive = false;
int64_t g_ProfilerLastOverhead = 0;

namespace {

constexpr const char* kRegionNames[PROFILE_REGION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// This build reports the first entry of the platform table.
constexpr const char* kPlatformName = "Win32";

struct RegionEntry {
  uint32_t category;
  uint32_t index;
  int32_t node;
  int64_t start;
};

struct Profiler {
  int64_t overhead = 0;
  std::vector<RegionEntry> stack;
  std::vector<ProfilerNode> nodes;
  bool initialised = false, enabled = false, paused = false, inFrame = false, keepRecords = false,
       dumpToFile = false;
  char* dumpFile = nullptr;
  int64_t lastDumpTime = 0;
  std::vector<const char*> codeNames;
  bool codeNamesBuilt = false;
  int32_t dumpInterval = 0;
  int32_t frameCount = 0;
  int32_t builtinCount = 0;
  int32_t codeCount = 0;
  int64_t frameStart = 0;
  int64_t frameTimeTotal = 0;
  int64_t wallTimeTotal = 0;
  int64_t stepStart = 0;
  int64_t stepTimeTotal = 0;
  int64_t lastStepTime = 0;
  int32_t current = 0;
  std::vector<int32_t> records;
};

Profiler s_P;

void BeginCodeRegion(uint32_t category, uint32_t index) { Profiler_BeginRegion(category, index); }
const CodeProfileHooks kCodeHooks = {BeginCodeRegion, Profiler_EndRegion};

// Compiled code and built-ins measure themselves only while a frame is profiled.
void SetActive(bool active) {
  g_ProfilingActive = active;
  g_CodeProfileHooks = active ? &kCodeHooks : nullptr;
}
ProfilerClockFn s_Clock = Timing_GetTimeUs;

int64_t Now() { return s_Clock(); }

ProfilerNode MakeNode(uint32_t id) { return ProfilerNode{id, 0, 0, -1, -1, 0, 0}; }

void ResetTree() {
  s_P.stack.clear();
  s_P.stack.reserve(10);
  s_P.nodes.clear();
  s_P.nodes.reserve(128);
  s_P.nodes.push_back(MakeNode(0));
  s_P.current = 0;
}

uint32_t NodeIndex(uint32_t id) { return id & 0x0FFFFFFFu; }
uint32_t NodeCategory(uint32_t id) { return id >> 28; }

bool HasDirectory(const char* name) { return std::strchr(name, '/') || std::strchr(name, '\\'); }

void BuildCodeNames() {
  s_P.codeNames.clear();
  for (CCode* c = Code_ListHead(); c; c = c->next) {
    if (c->index < 0) continue;
    const size_t i = static_cast<size_t>(c->index);
    if (i >= s_P.codeNames.size()) s_P.codeNames.resize(i + 1, nullptr);
    s_P.codeNames[i] = c->name;
  }
  s_P.codeNamesBuilt = true;
}

const char* EntryName(uint32_t id, char* scratch, size_t size) {
  const uint32_t index = NodeIndex(id);
  switch (NodeCategory(id)) {
    case PROFILE_ENGINE:
      std::snprintf(scratch, size, "[%s]", Profiler_RegionName(index));
      return scratch;
    case PROFILE_CODE:
      if (index < s_P.codeNames.size() && s_P.codeNames[index]) return s_P.codeNames[index];
      return "<?>";
    case PROFILE_BUILTIN:
      if (index < static_cast<uint32_t>(s_P.builtinCount)) {
        const BuiltinFunctionEntry* e = Function_GetEntry(static_cast<int32_t>(index));
        if (e) return e->name;
      }
      return "<?>";
    default:
      return "<?>";
  }
}

// One line of at most 1022 characters and its newline.
void Line(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::FILE* f, const char* format, ...) {
  char text[1023];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, f);
  std::fputc('\n', f);
}

template <class T>
void Put(IBuffer* buffer, T value) {
  buffer->WriteBytes(&value, sizeof value, 1);
}

}  // namespace

const char* Profiler_RegionName(uint32_t index) { return index < PROFILE_REGION_COUNT ? kRegionNames[index] : ""; }

void Profiler_SetClock(ProfilerClockFn clock) { s_Clock = clock ? clock : Timing_GetTimeUs; }

void Profiler_Init(const char* dumpFile, int32_t intervalSeconds) {
  Profiler_Free();
  s_P = Profiler();
  s_P.initialised = true;
  s_P.dumpToFile = dumpFile != nullptr;
  s_P.keepRecords = dumpFile == nullptr && !Data_NewFormat();
  s_P.dumpInterval = intervalSeconds;
  s_P.builtinCount = Function_Count();
  Code_GetCompiledFunctions(&s_P.codeCount);
  ResetTree();
  SetActive(false);
  if (s_P.keepRecords) s_P.records.reserve(0x8000);
  if (!dumpFile) return;
  s_P.enabled = true;
  char path[1024];
  const char* name = dumpFile;
  if (!HasDirectory(dumpFile) && LoadSave_ResolveSavePath(path, sizeof path, dumpFile) == 0 && path[0]) name = path;
  const size_t length = std::strlen(name) + 1;
  s_P.dumpFile = static_cast<char*>(VN_ALLOC(length));
  if (s_P.dumpFile) std::memcpy(s_P.dumpFile, name, length);
}

void Profiler_SetEnabled(bool enabled) {
  s_P.enabled = enabled;
  if (!enabled) SetActive(false);
}

void Profiler_SetPaused(bool paused) {
  s_P.paused = paused;
  if (paused) SetActive(false);
}

void Profiler_FrameStart() {
  if (!s_P.initialised || !s_P.enabled || s_P.paused) {
    SetActive(false);
    s_P.frameStart = 0;
    return;
  }
  SetActive(true);
  s_P.inFrame = true;
  g_ProfilerLastOverhead = s_P.overhead;
  s_P.overhead = 0;
  s_P.stack.clear();
  s_P.current = 0;
  const int64_t now = Now();
  if (s_P.frameStart != 0) s_P.wallTimeTotal += now - s_P.frameStart;
  s_P.frameStart = now;
}

void Profiler_BeginRegion(uint32_t category, uint32_t index) {
  if (!s_P.initialised) return;
  const int64_t t0 = Now();
  const uint32_t id = category << 28 | (index & 0x0FFFFFFFu);
  int32_t found = -1, last = -1;
  for (int32_t c = s_P.nodes[static_cast<size_t>(s_P.current)].firstChild; c >= 0;
       c = s_P.nodes[static_cast<size_t>(c)].nextSibling) {
    if (s_P.nodes[static_cast<size_t>(c)].id == id) {
      found = c;
      break;
    }
    last = c;
  }
  if (found < 0) {
    if (s_P.nodes.size() + 1 >= s_P.nodes.capacity()) s_P.nodes.reserve(s_P.nodes.capacity() * 2);
    found = static_cast<int32_t>(s_P.nodes.size());
    s_P.nodes.push_back(MakeNode(id));
    if (last < 0) s_P.nodes[static_cast<size_t>(s_P.current)].firstChild = found;
    else s_P.nodes[static_cast<size_t>(last)].nextSibling = found;
  }
  s_P.current = found;
  s_P.stack.push_back(RegionEntry{category, index, found, t0 - s_P.overhead});
  s_P.overhead += Now() - t0;
}

void Profiler_EndRegion() {
  if (!s_P.initialised || s_P.stack.empty()) return;
  const int64_t t = Now();
  const RegionEntry entry = s_P.stack.back();
  s_P.stack.pop_back();
  ProfilerNode& node = s_P.nodes[static_cast<size_t>(entry.node)];
  const int64_t spent = t - s_P.overhead - entry.start;
  node.calls += 1;
  node.totalUs += static_cast<uint64_t>(spent);
  node.frameUs += static_cast<int32_t>(spent);
  s_P.current = s_P.stack.empty() ? 0 : s_P.stack.back().node;
}

void Profiler_BeginStep() {
  Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_DO_A_STEP);
  s_P.stepStart = Now() - s_P.overhead;
  s_P.lastStepTime = 0;
}

void Profiler_EndStep() {
  Profiler_EndRegion();
  s_P.lastStepTime = Now() - s_P.overhead - s_P.stepStart;
  s_P.stepTimeTotal += s_P.lastStepTime;
}

void Profiler_EndIfActive() {
  if (g_ProfilingActive) Profiler_EndRegion();
}

void Profiler_FrameEnd() {
  if (!s_P.initialised) return;
  s_P.inFrame = false;
  if (g_ProfilingActive) {
    s_P.frameCount += 1;
    const int64_t d = Now() - s_P.overhead - s_P.frameStart;
    s_P.frameTimeTotal += d;
    if (s_P.keepRecords) {
      const int32_t count = static_cast<int32_t>(s_P.nodes.size());
      std::vector<int32_t>& r = s_P.records;
      const size_t needed = r.size() + 3 + 3 * static_cast<size_t>(count);
      if (needed > r.capacity()) r.reserve(std::max(needed, r.capacity() * 2));
      r.push_back(static_cast<int32_t>(d));
      r.push_back(static_cast<int32_t>(s_P.lastStepTime));
      r.push_back(count);
      if (count >= 2) {
        for (ProfilerNode& n : s_P.nodes) {
          r.push_back(static_cast<int32_t>(NodeIndex(n.id) + NodeCategory(n.id) * 100000));
          r.push_back(n.frameUs);
          n.frameUs = 0;
          r.push_back(static_cast<int32_t>(static_cast<uint32_t>(n.nextSibling) << 16 |
                                           (static_cast<uint32_t>(n.firstChild) & 0xFFFFu)));
        }
      }
    }
  }
  if (s_P.dumpToFile && s_P.dumpInterval > 0) {
    const int64_t now = Now();
    if (s_P.lastDumpTime == 0) {
      s_P.lastDumpTime = now;
    } else if (now - s_P.lastDumpTime > int64_t{s_P.dumpInterval} * 1000000) {
      Profiler_Dump();
      s_P.lastDumpTime = now;
    }
  }
}

bool Profiler_Dump() {
  if (!s_P.initialised || !s_P.dumpFile) return false;
  g_DebugConsole->Output("Dumping profile data to %s\n", s_P.dumpFile);
  std::FILE* f = std::fopen(s_P.dumpFile, "w");
  if (!f) {
    g_DebugConsole->Output("...FAILED to open file\n");
    return false;
  }
  if (!s_P.codeNamesBuilt) BuildCodeNames();

  struct Merged {
    uint32_t id;
    uint64_t calls;
    uint64_t total;
  };
  std::vector<Merged> merged;
  for (size_t i = 1; i < s_P.nodes.size(); ++i) {
    const ProfilerNode& n = s_P.nodes[i];
    auto it = std::find_if(merged.begin(), merged.end(), [&](const Merged& m) { return m.id == n.id; });
    if (it == merged.end()) merged.push_back(Merged{n.id, n.calls, n.totalUs});
    else it->calls += n.calls, it->total += n.totalUs;
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.total > b.total; });

  // No frame yet (an exit before the first one): the averages are 0, not a division by 0.
  const double frames = static_cast<double>(s_P.frameCount);
  auto perFrame = [&](double v) { return s_P.frameCount > 0 ? v / frames : 0.0; };
  const char* dataName = g_RunnerOptions.gamePath ? g_RunnerOptions.gamePath : "data.win";
  Line(f, "%s (%s)\n", dataName, kPlatformName);
  Line(f, "%-30s %d", "Frame Count:", s_P.frameCount);
  Line(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(s_P.frameTimeTotal / 1000));
  Line(f, "%-30s %.2f", "Average frame time(ms):", perFrame(static_cast<double>(s_P.frameTimeTotal) / 1000.0));
  Line(f, "%-30s %.2f", "Average step time(ms):", perFrame(static_cast<double>(s_P.stepTimeTotal) / 1000.0));
  Line(f, "%s", "");
  Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  char scratch[64];
  for (const Merged& m : merged) {
    const float msPerFrame = static_cast<float>(perFrame(static_cast<double>(m.total)) * 0.001);
    const float msPerCall =
        m.calls > 0 ? static_cast<float>(static_cast<double>(m.total) / static_cast<double>(m.calls) * 0.001) : 0.0f;
    const float callsPerFrame = static_cast<float>(perFrame(static_cast<double>(m.calls)));
    Line(f, "%-50s %-12.3f %-12.3f %.3f", EntryName(m.id, scratch, sizeof scratch), static_cast<double>(msPerFrame),
         static_cast<double>(msPerCall), static_cast<double>(callsPerFrame));
  }
  std::fclose(f);
  return true;
}

void Profiler_DumpAtExit() {
  if (s_P.initialised && s_P.dumpToFile) Profiler_Dump();
}

void Profiler_SendFrames(IBuffer* buffer) {
  if (!buffer) return;
  if (!s_P.initialised || s_P.inFrame || s_P.frameCount < 1) {
    Put<int32_t>(buffer, 0);
    return;
  }
  Put<int32_t>(buffer, s_P.frameCount);
  Put<float>(buffer, static_cast<float>(static_cast<double>(s_P.frameTimeTotal) / 1000.0));
  Put<float>(buffer, static_cast<float>(static_cast<double>(s_P.stepTimeTotal) / 1000.0));
  Put<float>(buffer, static_cast<float>(static_cast<double>(s_P.wallTimeTotal) / 1000.0));
  const int32_t count = static_cast<int32_t>(s_P.nodes.size());
  Put<int32_t>(buffer, count);
  if (count >= 2) {
    for (const ProfilerNode& n : s_P.nodes) {
      Put<uint32_t>(buffer, NodeIndex(n.id) + NodeCategory(n.id) * 100000);
      Put<uint32_t>(buffer, static_cast<uint32_t>(n.calls));
      Put<uint32_t>(buffer, static_cast<uint32_t>(n.totalUs));
      Put<int32_t>(buffer, n.firstChild);
      Put<int32_t>(buffer, n.nextSibling);
    }
  }
  if (s_P.keepRecords) {
    Put<uint32_t>(buffer, 1);
    if (!s_P.records.empty())
      buffer->WriteBytes(s_P.records.data(), 4, static_cast<int64_t>(s_P.records.size()));
    s_P.records.clear();
  } else {
    Put<uint32_t>(buffer, 0);
  }
  s_P.frameCount = 0;
  s_P.frameTimeTotal = s_P.stepTimeTotal = s_P.wallTimeTotal = 0;
  ResetTree();
}

void Profiler_Free() {
  if (!s_P.initialised) return;
  s_P.initialised = false;
  s_P.enabled = false;
  SetActive(false);
  std::vector<RegionEntry>().swap(s_P.stack);
  std::vector<ProfilerNode>().swap(s_P.nodes);
  std::vector<int32_t>().swap(s_P.records);
  std::vector<const char*>().swap(s_P.codeNames);
  VN_FREE(s_P.dumpFile);
  s_P.dumpFile = nullptr;
}

int32_t Profiler_NodeCount() { return static_cast<int32_t>(s_P.nodes.size()); }
const ProfilerNode* Profiler_GetNode(int32_t index) {
  return index >= 0 && index < Profiler_NodeCount() ? &s_P.nodes[static_cast<size_t>(index)] : nullptr;
}
int32_t Profiler_FrameCount() { return s_P.frameCount; }
const int32_t* Profiler_Records(int32_t* count) {
  *count = static_cast<int32_t>(s_P.records.size());
  return s_P.records.data();
}
const char* Profiler_DumpFileName() { return s_P.dumpFile; }

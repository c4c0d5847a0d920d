// Timelines: moment records, their edits and searches, and the timeline table with TMLN.
#include "engine/runner/objects/timeline.h"

#include <cstdio>
#include <cstring>

#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"

namespace {

void FreeAction(TimeLineAction action) {
  if (action != 0 && !(action & 1)) delete reinterpret_cast<CEvent*>(action);
}

bool RefuseTimeline(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk TMLN: %s\n", what);
  return false;
}

bool CodeBindable(int32_t index) {
  if (index == -1) return true;
  int32_t compiledCount = 0;
  if (!Code_GetCompiledFunctions(&compiledCount)) return true;
  return (static_cast<uint32_t>(index) & 0x7FFFFFFFu) < static_cast<uint32_t>(compiledCount);
}

}  // namespace

// --- CTimeLine -------------------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (TimeLineAction& a : actions) {
    if (a & 1) a = 0;  // a script reference is no pointer
    FreeAction(a);
  }
  std::vector<TimeLineAction>().swap(actions);
  std::vector<int32_t>().swap(times);
}

bool CTimeLine::LoadFromRecord(const uint8_t* image, uint32_t imageSize, uint32_t recordOffset, uint32_t chunkBegin,
                               uint32_t chunkEnd) {
  Clear();
  const ChunkView chunk = ChunkView::Of(image, imageSize, chunkBegin, chunkEnd - chunkBegin);
  uint32_t count;
  if (!chunk.U32(uint64_t{recordOffset} + 4, &count) || !chunk.Fits(uint64_t{recordOffset} + 8, count, 8))
    return RefuseTimeline("a timeline's moments run past the chunk");
  // Read every moment before making anything, so a refusal leaves nothing half built.
  std::vector<int32_t> codes(count, -1);
  times.assign(count, 0);
  for (uint32_t m = 0; m < count; ++m) {
    const uint64_t at = uint64_t{recordOffset} + 8 + uint64_t{m} * 8;
    uint32_t list, n, action;
    chunk.I32(at, &times[m]);
    chunk.U32(at + 4, &list);
    if (list == 0) continue;
    if (!chunk.PointerList(list, &n)) {
      times.clear();
      return RefuseTimeline("a moment's action list runs past the chunk");
    }
    if (n == 0) continue;
    chunk.U32(uint64_t{list} + 4, &action);
    if (action != 0 && !chunk.I32(uint64_t{action} + 32, &codes[m])) {
      times.clear();
      return RefuseTimeline("a moment's action runs past the chunk");
    }
    if (!CodeBindable(codes[m])) {
      times.clear();
      return RefuseTimeline("a moment names code outside the compiled functions");
    }
  }
  actions.assign(count, 0);
  for (uint32_t m = 0; m < count; ++m)
    actions[m] = reinterpret_cast<TimeLineAction>(new CEvent(codes[m] == -1 ? nullptr : new CCode(codes[m], 0), -1));
  return true;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  for (size_t i = 0; i < times.size(); ++i)
    if (times[i] == time) return static_cast<int32_t>(i);
  return -1;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
  if (FindMoment(time) >= 0) return;
  size_t at = 0;  // after the last moment at or before the time
  for (size_t i = 0; i < times.size(); ++i)
    if (times[i] <= time) at = i + 1;
  times.insert(times.begin() + static_cast<std::ptrdiff_t>(at), time);
  actions.insert(actions.begin() + static_cast<std::ptrdiff_t>(at), TimeLine_ScriptAction(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  const int32_t i = FindMoment(time);
  if (i < 0) return;
  const TimeLineAction old = actions[static_cast<size_t>(i)];
  actions[static_cast<size_t>(i)] = TimeLine_ScriptAction(script);
  FreeAction(old);
}

void CTimeLine::ClearMoment(int32_t time) {
  size_t i = 0;
  while (i < times.size() && times[i] < time) ++i;
  if (i == times.size() || times[i] != time) return;
  const TimeLineAction old = actions[i];
  times.erase(times.begin() + static_cast<std::ptrdiff_t>(i));
  actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
  FreeAction(old);
}

int32_t CTimeLine::FirstMomentAtOrAfter(double position) const {
  for (size_t i = 0; i < times.size(); ++i)
    if (static_cast<double>(times[i]) >= position) return static_cast<int32_t>(i);
  return Count();
}

int32_t CTimeLine::LastMomentAtOrBefore(double position) const {
  int32_t last = -1;
  for (size_t i = 0; i < times.size(); ++i)
    if (static_cast<double>(times[i]) <= position) last = static_cast<int32_t>(i);
  return last;
}

TimeLineAction CTimeLine::GetAction(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(actions.size()) ? actions[static_cast<size_t>(index)] : 0;
}

int32_t CTimeLine::GetTime(int32_t index) const {
  return index >= 0 && index < Count() ? times[static_cast<size_t>(index)] : 0;
}

bool CTimeLine::Prepare() {
  g_EventType = EVENT_TYPE_TIMELINE;
  for (int32_t time : times) g_EventNumber = time;  // every action is accepted
  return true;
}

// --- Table -----------------------------------------------------------------------------------

namespace {

std::vector<CTimeLine*> s_Lines;
std::vector<const char*> s_Names;
std::vector<bool> s_NameOwned;  // made at run time; loaded names point into the data file

void ReleaseName(size_t i) {
  if (s_NameOwned[i]) VN_FREE(const_cast<char*>(s_Names[i]));
  s_Names[i] = nullptr;
  s_NameOwned[i] = false;
}

bool Holds(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Lines.size() && s_Lines[static_cast<size_t>(index)];
}

}  // namespace

void TimeLine_Init() { TimeLine_Free(); }

bool TMLN_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize) {
  TimeLine_Init();
  const ChunkView chunk = ChunkView::Of(image, imageSize, payloadOffset, payloadSize);
  uint32_t count;
  if (chunk.end - chunk.begin < 4) return payloadSize == 0 || RefuseTimeline("the timeline list is cut off");
  if (!chunk.PointerList(chunk.begin, &count) || count > uint32_t{INT32_MAX})
    return RefuseTimeline("the timeline list runs past the chunk");
  s_Lines.assign(count, nullptr);
  s_Names.assign(count, nullptr);
  s_NameOwned.assign(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at, nameOffset;
    chunk.U32(uint64_t{chunk.begin} + 4 + uint64_t{i} * 4, &at);
    if (at == 0) continue;
    const char* name;
    if (!chunk.U32(at, &nameOffset) || !chunk.Text(nameOffset, &name)) {
      TimeLine_Free();
      return RefuseTimeline("a timeline's name lies outside the file");
    }
    auto* line = new CTimeLine();
    if (!line->LoadFromRecord(image, imageSize, at, chunk.begin, chunk.end)) {
      delete line;
      TimeLine_Free();
      return false;
    }
    s_Lines[i] = line;
    s_Names[i] = name;
  }
  return true;
}

int32_t TimeLine_Add() {
  const size_t n = s_Lines.size();
  char text[40];
  std::snprintf(text, sizeof text, "__newtimeline%d", static_cast<int32_t>(n));
  const size_t length = std::strlen(text) + 1;
  char* name = static_cast<char*>(VN_ALLOC(length));
  if (name) std::memcpy(name, text, length);
  s_Names.push_back(name);
  s_NameOwned.push_back(name != nullptr);
  s_Lines.push_back(new CTimeLine());
  return static_cast<int32_t>(n);
}

bool TimeLine_Delete(int32_t index) {
  if (!Holds(index)) return false;
  const size_t i = static_cast<size_t>(index);
  delete s_Lines[i];
  ReleaseName(i);
  for (size_t k = i; k + 1 < s_Lines.size(); ++k) {
    s_Lines[k] = s_Lines[k + 1];
    s_Names[k] = s_Names[k + 1];
    s_NameOwned[k] = s_NameOwned[k + 1];
  }
  s_Lines.back() = nullptr;
  s_Names.back() = nullptr;
  s_NameOwned.back() = false;
  return true;
}

CTimeLine* TimeLine_Find(int32_t index) { return Holds(index) ? s_Lines[static_cast<size_t>(index)] : nullptr; }
bool TimeLine_Exists(int32_t index) { return Holds(index); }

const char* TimeLine_GetName(int32_t index) {
  if (!Holds(index)) return "<undefined>";
  const char* name = s_Names[static_cast<size_t>(index)];
  return name ? name : "<undefined>";
}

int32_t TimeLine_FindIndex(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Lines.size(); ++i)
    if (s_Lines[i] && s_Names[i] && std::strcmp(s_Names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t TimeLine_Length() { return static_cast<int32_t>(s_Lines.size()); }

int32_t TimeLine_CountExisting() {
  int32_t n = 0;
  for (CTimeLine* line : s_Lines) n += line != nullptr;
  return n;
}

bool TimeLine_PrepareAll() {
  const int32_t type = g_EventType, number = g_EventNumber, object = g_EventObject;
  bool ok = true;
  for (size_t i = 0; ok && i < s_Lines.size(); ++i) {
    if (!s_Lines[i]) continue;
    g_EventObject = static_cast<int32_t>(i);
    ok = s_Lines[i]->Prepare();
  }
  g_EventType = type;
  g_EventNumber = number;
  g_EventObject = object;
  return ok;
}

void TimeLine_Free() {
  for (size_t i = 0; i < s_Lines.size(); ++i) {
    delete s_Lines[i];
    ReleaseName(i);
  }
  std::vector<CTimeLine*>().swap(s_Lines);
  std::vector<const char*>().swap(s_Names);
  std::vector<bool>().swap(s_NameOwned);
}

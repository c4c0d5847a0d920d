// Timelines: moments with their actions, and the table of timelines read from TMLN.
#pragma once
#include <cstdint>
#include <vector>

// An action word: a CEvent pointer (low bit 0) or a script reference (script << 1 | 1).
using TimeLineAction = uintptr_t;

inline TimeLineAction TimeLine_ScriptAction(int32_t script) {
  return static_cast<TimeLineAction>(static_cast<uint32_t>(script)) << 1 | 1;
}

class CTimeLine {
 public:
  CTimeLine() : self(this) {}
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads the moments of the record at recordOffset; every part must lie inside
  // [chunkBegin, chunkEnd) of the image. False (and no moments) otherwise.
  bool LoadFromRecord(const uint8_t* image, uint32_t imageSize, uint32_t recordOffset, uint32_t chunkBegin,
                      uint32_t chunkEnd);
  void Clear();
  int32_t FindMoment(int32_t time) const;
  void AddScriptMoment(int32_t time, int32_t script);
  void SetMomentScript(int32_t time, int32_t script);
  void ClearMoment(int32_t time);
  int32_t FirstMomentAtOrAfter(double position) const;
  int32_t LastMomentAtOrBefore(double position) const;
  TimeLineAction GetAction(int32_t index) const;
  int32_t GetTime(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(times.size()); }
  bool Prepare();

  CTimeLine* self;
  std::vector<TimeLineAction> actions;
  std::vector<int32_t> times;  // ascending
};

void TimeLine_Init();
// The TMLN payload at payloadOffset of the image. False, with an empty table, when a record or
// text lies outside the chunk or the image, or a moment names code outside the compiled functions.
bool TMLN_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Find(int32_t index);
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_FindIndex(const char* name);
int32_t TimeLine_Length();
int32_t TimeLine_CountExisting();
bool TimeLine_PrepareAll();
void TimeLine_Free();

// Profiler on a fake clock: the call tree, overhead, dump lines and their intervals, frames
// switched on midway, frame records and the debugger reply.
#include "engine/runner/objects/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/lib/buffer.h"
#include "tests/runner/event_log.h"

namespace {

int64_t s_Now = 0;
int64_t s_Step = 0;  // added after every reading
int64_t FakeClock() {
  const int64_t t = s_Now;
  s_Now += s_Step;
  return t;
}

void At(int64_t t) { s_Now = t; }

void NoBuiltin(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

std::string Pad(const std::string& s, size_t width) { return s.size() >= width ? s : s + std::string(width - s.size(), ' '); }
std::string Row(const std::string& name, const char* perFrame, const char* perCall, const char* calls) {
  return Pad(name, 50) + " " + Pad(perFrame, 12) + " " + Pad(perCall, 12) + " " + calls;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f) std::fclose(f);
  return f != nullptr;
}

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_Now = 1000;
    s_Step = 0;
    Profiler_SetClock(FakeClock);
    eventlog::Install();
    path = testing::TempDir() + "vn_profile_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::remove(path.c_str());
  }
  void TearDown() override {
    Profiler_Free();
    Profiler_SetClock(nullptr);
    eventlog::Uninstall();
    Function_Free();
    std::remove(path.c_str());
  }
  std::string path;
};

// Frame 1: [HandleStep] holding code 2 and built-in 5, then code 2 again at the top.
void ProfileTwoFrames() {
  At(1000);
  Profiler_FrameStart();
  Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
  At(1100);
  Profiler_BeginRegion(PROFILE_CODE, 2);
  At(1300);
  Profiler_EndRegion();
  Profiler_BeginRegion(PROFILE_BUILTIN, 5);
  At(1400);
  Profiler_EndRegion();
  At(1500);
  Profiler_EndRegion();
  Profiler_BeginRegion(PROFILE_CODE, 2);
  At(1600);
  Profiler_EndRegion();
  At(2000);
  Profiler_FrameEnd();
  At(3000);
  Profiler_FrameStart();
  At(3500);
  Profiler_FrameEnd();
}

TEST_F(ProfilerTest, RegionsFormATreeOfCallsAndTimes) {
  Profiler_Init(path.c_str(), 0);
  ProfileTwoFrames();
  ASSERT_EQ(Profiler_NodeCount(), 5);
  struct Expect {
    uint32_t id;
    uint64_t calls;
    uint64_t total;
    int32_t firstChild;
    int32_t nextSibling;
  };
  const Expect expected[] = {
      {0, 0, 0, 1, -1},
      {PROFILE_ENGINE << 28 | PROFILE_HANDLE_STEP, 1, 500, 2, 4},
      {PROFILE_CODE << 28 | 2, 1, 200, -1, 3},
      {PROFILE_BUILTIN << 28 | 5, 1, 100, -1, -1},
      {PROFILE_CODE << 28 | 2, 1, 100, -1, -1},
  };
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ProfilerNode* n = Profiler_GetNode(i);
    EXPECT_EQ(n->id, expected[i].id);
    EXPECT_EQ(n->calls, expected[i].calls);
    EXPECT_EQ(n->totalUs, expected[i].total);
    EXPECT_EQ(n->firstChild, expected[i].firstChild);
    EXPECT_EQ(n->nextSibling, expected[i].nextSibling);
  }
  EXPECT_EQ(Profiler_FrameCount(), 2);
}

TEST_F(ProfilerTest, TheProfilersOwnTimeIsLeftOut) {
  Profiler_Init(path.c_str(), 0);
  Profiler_FrameStart();
  s_Step = 10;  // every reading costs 10 us
  Profiler_BeginRegion(PROFILE_CODE, 1);
  Profiler_EndRegion();
  // Begin read the clock twice (10 us of overhead); End read it once more.
  EXPECT_EQ(Profiler_GetNode(1)->totalUs, 10u);
}

TEST_F(ProfilerTest, TheDumpMergesNodesAndSortsByTime) {
  for (int i = 0; i <= 5; ++i) Function_Add(("fn_" + std::to_string(i)).c_str(), NoBuiltin, 0);
  CCode* code = new CCode(2, 0);  // named by the compiled-function table
  ASSERT_STREQ(code->name, "tsl_Object_t_2");
  Profiler_Init(path.c_str(), 0);
  ProfileTwoFrames();
  Profiler_BeginRegion(PROFILE_BUILTIN, 77);  // past the built-ins: "<?>", never ended
  ASSERT_TRUE(Profiler_Dump());
  const std::vector<std::string> expected = {
      "data.win (Win32)",
      "",
      Pad("Frame Count:", 30) + " 2",
      Pad("Frame total ms:", 30) + " 1",
      Pad("Average frame time(ms):", 30) + " 0.75",
      Pad("Average step time(ms):", 30) + " 0.00",
      "",
      Pad("CALL", 50) + " " + Pad("MS/FRAME", 12) + " " + Pad("MS/CALL", 12) + " CALLS/FRAME",
      Row("[HandleStep]", "0.250", "0.500", "0.500"),
      Row("tsl_Object_t_2", "0.150", "0.150", "1.000"),
      Row("fn_5", "0.050", "0.100", "0.500"),
      Row("<?>", "0.000", "0.000", "0.000"),
  };
  EXPECT_EQ(ReadLines(path), expected);
}

TEST_F(ProfilerTest, ADumpBeforeTheFirstFrameDividesByNothing) {
  Profiler_Init(path.c_str(), 5);
  Profiler_DumpAtExit();
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], Pad("Frame Count:", 30) + " 0");
  EXPECT_EQ(lines[4], Pad("Average frame time(ms):", 30) + " 0.00");
  EXPECT_EQ(lines[5], Pad("Average step time(ms):", 30) + " 0.00");
}

TEST_F(ProfilerTest, IntervalZeroDumpsOnlyAtExit) {
  Profiler_Init(path.c_str(), 0);
  for (int i = 0; i < 5; ++i) {
    At(1000 + i * 10000000LL);
    Profiler_FrameStart();
    Profiler_FrameEnd();
  }
  EXPECT_FALSE(Exists(path));
  Profiler_DumpAtExit();
  EXPECT_TRUE(Exists(path));
}

TEST_F(ProfilerTest, APositiveIntervalDumpsOnceItHasPassed) {
  Profiler_Init(path.c_str(), 2);
  const int64_t ends[] = {1000, 1500000, 2001000, 2001001};  // the first frame end starts the count
  bool written[4];
  for (int i = 0; i < 4; ++i) {
    At(ends[i]);
    Profiler_FrameStart();
    Profiler_FrameEnd();
    written[i] = Exists(path);
  }
  EXPECT_FALSE(written[0]);
  EXPECT_FALSE(written[1]);
  EXPECT_FALSE(written[2]);  // exactly 2 s is not past the interval
  EXPECT_TRUE(written[3]);
}

TEST_F(ProfilerTest, AFrameSwitchedOnMidwayIsNotCounted) {
  Profiler_Init(nullptr, 0);
  Profiler_FrameStart();
  EXPECT_FALSE(g_ProfilingActive);
  Profiler_SetEnabled(true);
  Profiler_FrameEnd();
  EXPECT_EQ(Profiler_FrameCount(), 0);
  Profiler_FrameStart();
  EXPECT_TRUE(g_ProfilingActive);
  Profiler_SetPaused(true);
  EXPECT_FALSE(g_ProfilingActive);
  Profiler_SetPaused(false);
  Profiler_FrameStart();
  Profiler_FrameEnd();
  EXPECT_EQ(Profiler_FrameCount(), 1);
}

TEST_F(ProfilerTest, RecordsAndTheDebuggerReply) {
  Profiler_Init(nullptr, 0);  // no data file read: an old format, so records are kept
  Profiler_SetEnabled(true);
  Buffer_Standard early(64, buffer_grow, 1);
  Profiler_SendFrames(&early);
  EXPECT_EQ(early.position, 4);  // nothing profiled yet: a single 0

  At(1000);
  Profiler_FrameStart();
  Profiler_BeginStep();
  At(1040);
  Profiler_BeginRegion(PROFILE_CODE, 3);
  At(1100);
  Profiler_EndRegion();
  At(1200);
  Profiler_EndStep();
  At(1300);
  Profiler_FrameEnd();

  int32_t count;
  const int32_t* r = Profiler_Records(&count);
  const std::vector<int32_t> records(r, r + count);
  const std::vector<int32_t> expected = {
      300, 200, 3,                                      // frame time, step time, nodes
      0, 0, (-1 << 16) | 1,                             // root: first child 1
      PROFILE_ENGINE * 100000 + PROFILE_DO_A_STEP, 200, (-1 << 16) | 2,
      PROFILE_CODE * 100000 + 3, 60, static_cast<int32_t>(0xFFFFFFFFu),
  };
  EXPECT_EQ(records, expected);

  Buffer_Standard reply(16, buffer_grow, 1);
  Profiler_SendFrames(&reply);
  int32_t frames;
  float frameMs;
  std::memcpy(&frames, reply.data, 4);
  std::memcpy(&frameMs, reply.data + 4, 4);
  EXPECT_EQ(frames, 1);
  EXPECT_FLOAT_EQ(frameMs, 0.3f);
  const int32_t nodesAt = 16;
  int32_t nodes;
  std::memcpy(&nodes, reply.data + nodesAt, 4);
  EXPECT_EQ(nodes, 3);
  const int32_t flagAt = nodesAt + 4 + 3 * 20;
  uint32_t kept;
  std::memcpy(&kept, reply.data + flagAt, 4);
  EXPECT_EQ(kept, 1u);
  EXPECT_EQ(reply.position, flagAt + 4 + count * 4);
  // Everything starts again after a send.
  EXPECT_EQ(Profiler_FrameCount(), 0);
  EXPECT_EQ(Profiler_NodeCount(), 1);
  Profiler_Records(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace

// Collector scheduling: which generation the next automatic collection takes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/core/gc_internal.h"

namespace {

struct ScheduleCase {
  const char* name;
  int32_t generation;
  int32_t marked, freed, baselineMarked, baselineFreed;
  int64_t time, youngerTime;
  float ratio;
  int32_t next;
  float ratioAfter;
};

const ScheduleCase kCases[] = {
    {"no baseline yet", 0, 900, 0, 0, 0, 900, 0, 4096.0f, 0, 4096.0f},
    {"small and quick", 0, 200, 10, 200, 10, 500, 0, 4096.0f, 0, 4096.0f},
    {"survivors grew threefold", 0, 1000, 0, 300, 0, 10, 0, 0.5f, 1, 0.5f},
    {"first baseline ratio promotes", 0, 300, 30, 300, 30, 10, 0, 4096.0f, 1, 4096.0f * 1.1f},
    {"freeing as usual", 0, 300, 30, 300, 30, 10, 0, 0.1f, 0, 0.1f * 1.1f},
    {"freeing four times the marked", 0, 300, 1500, 300, 30, 10, 0, 4096.0f, 0, 4096.0f * 1.1f},
    {"ratio zero promotes", 0, 300, 30, 300, 30, 10, 0, 0.0f, 1, 0.0f},
    {"slow, not big", 0, 10, 0, 10, 0, 600, 0, 4096.0f, 1, 4096.0f * 1.1f},
    {"no growth divisor", 0, 300, 30, 300, 300, 10, 0, 0.1f, 0, 0.1f * 1.1f},
    {"twice as slow as the younger", 1, 300, 30, 300, 30, 1000, 400, 0.1f, 2, 0.1f * 1.1f},
    {"not twice as slow", 1, 300, 30, 300, 30, 1000, 600, 0.1f, 0, 0.1f * 1.1f},
    {"younger never timed", 2, 300, 30, 300, 30, 1000, 0, 0.1f, 0, 0.1f * 1.1f},
    {"generation 2 grows", 2, 1000, 0, 300, 0, 10, 0, 0.1f, 3, 0.1f},
    {"generation 3 grows: stays 3", 3, 1000, 0, 300, 0, 10, 0, 0.1f, 3, 0.1f},
    {"generation 3 steady", 3, 300, 30, 300, 30, 1000, 100, 0.1f, 0, 0.1f},
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, NextGeneration) {
  const ScheduleCase& c = GetParam();
  GCGeneration gens[GC_GENERATION_COUNT] = {};
  GCGeneration& G = gens[c.generation];
  G.marked = c.marked;
  G.freed = c.freed;
  G.baselineMarked = c.baselineMarked;
  G.baselineFreed = c.baselineFreed;
  G.time = c.time;
  G.ratio = c.ratio;
  if (c.generation > 0) gens[c.generation - 1].time = c.youngerTime;
  EXPECT_EQ(GCSchedule_Next(gens, c.generation), c.next);
  EXPECT_FLOAT_EQ(G.ratio, c.ratioAfter);
  if (c.generation == 3 && c.next == 3)
    EXPECT_EQ(G.baselineMarked, c.marked) << "generation 3 takes its marked count as baseline";
  else
    EXPECT_EQ(G.baselineMarked, c.baselineMarked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Schedule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace

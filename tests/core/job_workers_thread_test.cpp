// Job workers with their threads running: every job runs once, and a running job is visible.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "engine/core/job_workers.h"
#include "engine/platform/timing.h"

namespace {

// Waits for a condition the workers make true; gives up after a minute so a broken pool
// fails instead of hanging.
template <class Condition>
bool WaitFor(Condition condition) {
  const int64_t give_up = Timing_GetTimeUs() + 60 * 1000000;
  while (!condition()) {
    if (Timing_GetTimeUs() > give_up) return false;
    Timing_SleepUs(200, false);
  }
  return true;
}

std::atomic<int32_t> g_Runs{0};
std::atomic<int64_t> g_Sum{0};
void Add(void* argument) {
  g_Sum.fetch_add(reinterpret_cast<intptr_t>(argument));
  g_Runs.fetch_add(1);
}

std::atomic<bool> g_Release{false};
std::atomic<bool> g_Entered{false};
void Block(void*) {
  g_Entered.store(true);
  while (!g_Release.load()) Timing_SleepUs(100, false);
}

TEST(JobWorkerThreads, RunEverySubmittedJobOnce) {
  JobWorkerPool pool{};
  JobWorkers_InitForProcessors(&pool, 6);
  JobWorkers_Start(&pool);
  g_Runs = 0;
  g_Sum = 0;
  constexpr int32_t kJobs = 3000;
  int64_t expected = 0;
  for (int32_t i = 1; i <= kJobs; ++i) {
    ASSERT_GE(JobWorkers_Submit(&pool, Add, 0, reinterpret_cast<void*>(static_cast<intptr_t>(i))), 0);
    expected += i;
  }
  EXPECT_TRUE(WaitFor([] { return g_Runs.load() == kJobs; }));
  EXPECT_EQ(g_Sum.load(), expected);
  EXPECT_TRUE(WaitFor([&] {
    for (int32_t i = 0; i < pool.count; ++i)
      if (pool.workers[i]->state.load() != JOB_WORKER_IDLE) return false;
    return true;
  })) << "workers with nothing to do go idle";
  JobWorkers_Shutdown(&pool);
}

TEST(JobWorkerThreads, ARunningJobIsTheWorkersCurrentJob) {
  JobWorkerPool pool{};
  JobWorkers_InitForProcessors(&pool, 3);
  JobWorkers_Start(&pool);
  g_Release = false;
  g_Entered = false;
  const int64_t id = JobWorkers_Submit(&pool, Block, 0, nullptr);
  JobWorker* w = pool.workers[0];
  ASSERT_TRUE(WaitFor([] { return g_Entered.load(); }));
  EXPECT_EQ(w->currentJob.load(), id);
  EXPECT_EQ(w->state.load(), JOB_WORKER_BUSY);
  g_Release = true;
  EXPECT_TRUE(WaitFor([&] { return w->currentJob.load() == -1; }));
  JobWorkers_Shutdown(&pool);
}

}  // namespace

// Job workers without their threads: pool size, choosing a worker, the ring queue and ids.
#include "engine/core/job_workers.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<intptr_t> g_Ran;
void Record(void* argument) { g_Ran.push_back(reinterpret_cast<intptr_t>(argument)); }
void* Arg(intptr_t n) { return reinterpret_cast<void*>(n); }

class Pool : public ::testing::Test {
 protected:
  void SetUp() override { g_Ran.clear(); }
  void TearDown() override { JobWorkers_Shutdown(&pool); }  // never started: nothing to join
  JobWorkerPool pool{};
};

struct SizeCase {
  int32_t processors;
  int32_t workers;
};

class PoolSize : public Pool, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PoolSize, IsTheProcessorsBeyondTwoAndAtLeastOne) {
  JobWorkers_InitForProcessors(&pool, GetParam().processors);
  ASSERT_EQ(pool.count, GetParam().workers);
  for (int32_t i = 0; i < pool.count; ++i) {
    JobWorker* w = pool.workers[i];
    EXPECT_EQ(w->index, i);
    EXPECT_EQ(w->capacity, 8);
    EXPECT_EQ(w->pending.load(), 0);
    EXPECT_EQ(w->state.load(), JOB_WORKER_BUSY) << "busy while starting";
    EXPECT_EQ(w->currentJob.load(), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, PoolSize,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 1}, SizeCase{3, 1},
                                           SizeCase{4, 2}, SizeCase{16, 14}));

TEST_F(Pool, TheSystemsProcessorCountSizesThePool) {
  JobWorkers_Init(&pool);
  EXPECT_GE(pool.count, 1);
}

TEST_F(Pool, AnIdleWorkerIsTakenFirstThenTheLeastBusy) {
  JobWorkers_InitForProcessors(&pool, 5);  // 3 workers, all sampled in order
  for (int i = 0; i < 7; ++i) JobWorkers_Submit(&pool, Record, 0, Arg(i));
  EXPECT_EQ(pool.workers[0]->pending.load(), 3);
  EXPECT_EQ(pool.workers[1]->pending.load(), 2);
  EXPECT_EQ(pool.workers[2]->pending.load(), 2);
  ASSERT_TRUE(JobWorker_RunNext(pool.workers[1]));
  JobWorkers_Submit(&pool, Record, 0, Arg(7));
  EXPECT_EQ(pool.workers[1]->pending.load(), 2) << "the one that had the fewest";
  EXPECT_EQ(pool.workers[0]->peak, 3);
}

TEST_F(Pool, ManyWorkersAreSampledAtRandom) {
  JobWorkers_InitForProcessors(&pool, 16);
  for (int i = 0; i < 200; ++i) JobWorkers_Submit(&pool, Record, 0, Arg(i));
  int32_t total = 0;
  for (int32_t i = 0; i < pool.count; ++i) {
    EXPECT_GT(pool.workers[i]->pending.load(), 0) << "worker " << i << " never chosen";
    total += pool.workers[i]->pending.load();
  }
  EXPECT_EQ(total, 200);
}

TEST_F(Pool, RefusesANullFunctionAndAnEmptyPool) {
  EXPECT_EQ(JobWorkers_Submit(&pool, Record, 0, nullptr), -1) << "no workers";
  JobWorkers_InitForProcessors(&pool, 3);
  EXPECT_EQ(JobWorkers_Submit(&pool, nullptr, 0, nullptr), -1);
  EXPECT_EQ(pool.workers[0]->pending.load(), 0);
  EXPECT_EQ(JobWorkers_Submit(nullptr, Record, 0, nullptr), -1);
}

TEST_F(Pool, IdsCountUpAndTheWorkerRunsInOrder) {
  JobWorkers_InitForProcessors(&pool, 3);
  const int64_t first = JobWorkers_Submit(&pool, Record, 42, Arg(1));
  const int64_t second = JobWorkers_Submit(&pool, Record, 0, Arg(2));
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  JobWorker* w = pool.workers[0];
  EXPECT_EQ(w->queue[w->head]->word, 42u);
  while (JobWorker_RunNext(w)) {
  }
  EXPECT_FALSE(JobWorker_RunNext(w));
  EXPECT_EQ(g_Ran, (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(w->currentJob.load(), -1);
}

// head: where the first of the seven jobs sits when the eighth arrives (a wrapped ring for
// any head above 1).
class RingGrowth : public Pool, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RingGrowth, DoublesBeforeItFillsAndKeepsTheOrder) {
  JobWorkers_InitForProcessors(&pool, 3);
  JobWorker* w = pool.workers[0];
  for (int32_t i = 0; i < GetParam(); ++i) {  // move head along: queue and run
    JobWorkers_Submit(&pool, Record, 0, Arg(-1));
    JobWorker_RunNext(w);
  }
  g_Ran.clear();
  for (int i = 0; i < 7; ++i) JobWorkers_Submit(&pool, Record, 0, Arg(i));
  ASSERT_EQ(w->pending.load(), 7);
  EXPECT_EQ(w->capacity, 8);
  JobWorkers_Submit(&pool, Record, 0, Arg(7));
  EXPECT_EQ(w->capacity, 16);
  EXPECT_EQ(w->pending.load(), 8);
  JobWorkers_Submit(&pool, Record, 0, Arg(8));
  while (JobWorker_RunNext(w)) {
  }
  EXPECT_EQ(g_Ran, (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

INSTANTIATE_TEST_SUITE_P(Heads, RingGrowth, ::testing::Values(0, 1, 3, 7));

TEST_F(Pool, TheFrameWaitComesBackUnchanged) {
  JobWorkers_InitForProcessors(&pool, 4);
  EXPECT_EQ(JobWorkers_AdjustWait(&pool, 16000), 16000);
  EXPECT_EQ(JobWorkers_AdjustWait(&pool, 0), 0);
  EXPECT_EQ(JobWorkers_AdjustWait(&pool, -5), 0);
}

TEST_F(Pool, ShutdownDropsQueuedJobs) {
  JobWorkers_InitForProcessors(&pool, 3);
  for (int i = 0; i < 20; ++i) JobWorkers_Submit(&pool, Record, 0, Arg(i));
  JobWorkers_Shutdown(&pool);  // the leak checker sees any job left behind
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.workers, nullptr);
  EXPECT_TRUE(g_Ran.empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>

#include "engine/platform/thread.h"

namespace {
struct Probe {
  std::atomic<bool> ran{false};
  int nice = 0;
  void* marker = reinterpret_cast<void*>(7);
};

int RecordAndReturn(CThread* t) {
  auto* p = static_cast<Probe*>(t->m_pArg);
  p->nice = getpriority(PRIO_PROCESS, 0);
  p->marker = Thread_GetMarker();
  p->ran = true;
  return 42;
}

int RunUntilStopped(CThread* t) {
  while (!t->m_bStopRequested.load()) {
  }
  return 0;
}

CThread* NewRecord() { return new CThread{}; }
}  // namespace

TEST(Thread, ReturnsAtOnceAndClearsRunningBeforeJoinReturns) {
  Thread_SetMainMarker();
  Probe probe;
  CThread* t = NewRecord();
  ASSERT_TRUE(Thread_Start(t, RecordAndReturn, &probe, "Test Thread", 1));
  EXPECT_EQ(Thread_Join(t), 0);
  EXPECT_TRUE(probe.ran);
  EXPECT_FALSE(t->m_bRunning.load());
  EXPECT_EQ(probe.marker, nullptr);  // worker threads are not the main thread
  EXPECT_EQ(Thread_GetMarker(), reinterpret_cast<void*>(1));
  delete t;
}

TEST(Thread, PriorityOutsideTheTableKeepsTheDefault) {
  int base = getpriority(PRIO_PROCESS, 0);
  for (int priority : {1, 3, -1}) {
    Probe probe;
    CThread* t = NewRecord();
    ASSERT_TRUE(Thread_Start(t, RecordAndReturn, &probe, "Test Thread", priority));
    Thread_Join(t);
    EXPECT_EQ(probe.nice, base) << priority;
    delete t;
  }
  Probe low;
  CThread* t = NewRecord();
  ASSERT_TRUE(Thread_Start(t, RecordAndReturn, &low, "Test Thread", 0));
  Thread_Join(t);
  EXPECT_GT(low.nice, base);
  delete t;
}

TEST(Thread, OwnerStopsAWorkerThroughTheFlag) {
  CThread* t = NewRecord();
  ASSERT_TRUE(Thread_Start(t, RunUntilStopped, nullptr, "Test Thread", 1));
  t->m_bStopRequested = true;
  EXPECT_EQ(Thread_Join(t), 0);
  EXPECT_FALSE(t->m_bRunning.load());
  delete t;
}

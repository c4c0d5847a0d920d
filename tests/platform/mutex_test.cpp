#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/platform/mutex.h"

TEST(Mutex, RecursiveOnOneThreadExclusiveAcrossThreads) {
  Mutex* m = Mutex_Create("TestMutex");
  int inside = 0;  // guarded by m
  std::atomic<int> worst{0};
  std::atomic<bool> go{false};
  auto work = [&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) {
      EXPECT_TRUE(Mutex_Lock(m));
      Mutex_Lock(m);  // same thread again: must not deadlock
      int now = ++inside;
      if (now > worst.load()) worst.store(now);
      --inside;
      Mutex_Unlock(m);
      Mutex_Unlock(m);
    }
  };
  std::thread a(work), b(work);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(worst.load(), 1);
  EXPECT_EQ(inside, 0);
  Mutex_Destroy(m);
  free(m);
}

TEST(Mutex, DoubleLockedThenReleasedIsFreeForOthers) {
  Mutex m;
  Mutex_Init(&m, "TestMutex");
  Mutex_Lock(&m);
  Mutex_Lock(&m);
  Mutex_Unlock(&m);
  Mutex_Unlock(&m);
  bool taken = false;
  std::thread t([&] {
    Mutex_Lock(&m);
    taken = true;
    Mutex_Unlock(&m);
  });
  t.join();
  EXPECT_TRUE(taken);
  Mutex_Destroy(&m);
}

TEST(Mutex, ScopeGuardUnlocksOnException) {
  static MutexSlot slot{nullptr};
  try {
    MutexLock lock(slot, "TestMutex");
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  bool taken = false;
  std::thread t([&] {
    MutexLock lock(slot, "TestMutex");
    taken = true;
  });
  t.join();
  EXPECT_TRUE(taken);
}

TEST(Mutex, RacingFirstUseMakesOneLock) {
  for (int round = 0; round < 50; ++round) {
    MutexSlot slot{nullptr};
    std::atomic<bool> go{false};
    std::vector<Mutex*> got(8);
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
      ts.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        got[i] = Mutex_GetNamed(slot, "DsMutex");
      });
    go = true;
    for (auto& t : ts) t.join();
    for (Mutex* m : got) EXPECT_EQ(m, slot.load());
    Mutex_Destroy(slot.load());
    free(slot.load());
  }
}

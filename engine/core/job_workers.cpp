// Job workers: the pool, choosing the least busy worker, each worker's ring queue and loop.
#include "engine/core/job_workers.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "engine/core/memory_manager.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/platform/mutex.h"

JobWorkerPool g_JobWorkerPool{};

namespace {

std::atomic<int64_t> s_NextJobId{0};

constexpr int32_t kInitialCapacity = 8;
constexpr int32_t kSampled = 8;
constexpr int64_t kIdleSleepUs = 250;

JobWorker* MakeWorker(int32_t index) {
  void* memory = VN_ALLOC_CLEAR(sizeof(JobWorker));
  if (!memory) return nullptr;
  auto* w = new (memory) JobWorker{};
  w->pending.store(0);
  w->state.store(JOB_WORKER_BUSY);
  w->currentJob.store(-1);
  w->capacity = kInitialCapacity;
  w->queue = static_cast<Job**>(VN_ALLOC_CLEAR(kInitialCapacity * sizeof(Job*)));
  w->index = index;
  w->lock = Mutex_Create("JobWorker");
  w->thread = new CThread();
  w->thread->m_pTermMutex = Mutex_Create("TermMutex");
  return w;
}

void FreeMutex(Mutex* m) {
  Mutex_Destroy(m);
  std::free(m);  // Mutex_Create's block
}

bool StopRequested(CThread* t) {
  MutexLock lock(t->m_pTermMutex);
  return t->m_bStopRequested.load(std::memory_order_acquire);
}

int WorkerProc(CThread* thread) {
  auto* w = static_cast<JobWorker*>(thread->m_pArg);
  while (!StopRequested(thread)) {
    if (w->pending.load(std::memory_order_acquire) == 0) {
      w->state.store(JOB_WORKER_IDLE, std::memory_order_release);
      Timing_SleepUs(kIdleSleepUs, false);
      continue;
    }
    w->state.store(JOB_WORKER_BUSY, std::memory_order_release);
    JobWorker_RunNext(w);
  }
  return 0;
}

// The first idle worker of the sample, else the one with the fewest jobs (the first on ties).
JobWorker* Choose(JobWorkerPool* pool) {
  const int32_t n = pool->count;
  const int32_t m = n < kSampled ? n : kSampled;
  JobWorker* best = nullptr;
  int32_t fewest = 0;
  for (int32_t i = 0; i < m; ++i) {
    JobWorker* w = pool->workers[n <= kSampled ? i : std::rand() % n];
    const int32_t pending = w->pending.load(std::memory_order_acquire);
    if (pending == 0) return w;
    if (!best || pending < fewest) {
      best = w;
      fewest = pending;
    }
  }
  return best;
}

// The ring doubles before it fills; a wrapped ring moves its front part past the old end so
// the jobs stay in order.
bool Enqueue(JobWorker* w, Job* job) {
  MutexLock lock(w->lock);
  if (w->pending.load(std::memory_order_relaxed) >= w->capacity - 1) {
    const int32_t old = w->capacity;
    const int32_t capacity = old ? old * 2 : 2;
    void* grown = VN_REALLOC(w->queue, static_cast<size_t>(capacity) * sizeof(Job*));
    if (!grown) return false;
    w->queue = static_cast<Job**>(grown);
    w->capacity = capacity;
    if (w->tail < w->head) {
      for (int32_t i = 0; i < w->tail; ++i) w->queue[old + i] = w->queue[i];
      w->tail += old;
    }
  }
  w->queue[w->tail] = job;
  w->tail = (w->tail + 1) % w->capacity;
  const int32_t pending = w->pending.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (pending > w->peak) w->peak = pending;
  return true;
}

}  // namespace

void JobWorkers_InitForProcessors(JobWorkerPool* pool, int32_t processors) {
  int32_t count = processors - 2;
  if (count < 1) count = 1;
  pool->workers = static_cast<JobWorker**>(VN_ALLOC_CLEAR(static_cast<size_t>(count) * sizeof(JobWorker*)));
  pool->count = 0;
  if (!pool->workers) return;
  for (int32_t i = 0; i < count; ++i) {
    JobWorker* w = MakeWorker(i);
    if (!w) break;
    pool->workers[pool->count++] = w;
  }
}

void JobWorkers_Init(JobWorkerPool* pool) {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  JobWorkers_InitForProcessors(pool, processors > 0 ? static_cast<int32_t>(processors) : 1);
}

void JobWorkers_Start(JobWorkerPool* pool) {
  for (int32_t i = 0; i < pool->count; ++i)
    Thread_Start(pool->workers[i]->thread, WorkerProc, pool->workers[i], "Job Worker Thread", 1);
}

int64_t JobWorkers_Submit(JobWorkerPool* pool, JobFn function, uint64_t word, void* argument) {
  if (!pool || pool->count <= 0 || !function) return -1;
  JobWorker* w = Choose(pool);
  auto* job = static_cast<Job*>(VN_ALLOC_CLEAR(sizeof(Job)));
  if (!w || !job) {
    VN_FREE(job);
    return -1;
  }
  job->id = s_NextJobId.fetch_add(1, std::memory_order_relaxed);
  job->function = function;
  job->word = word;
  job->argument = argument;
  const int64_t id = job->id;  // the job may run and be freed as soon as it is queued
  if (!Enqueue(w, job)) {
    VN_FREE(job);
    return -1;
  }
  return id;
}

int64_t JobWorkers_AdjustWait(JobWorkerPool* /*pool*/, int64_t waitUs) {
  return waitUs > 0 ? waitUs : 0;
}

bool JobWorker_RunNext(JobWorker* w) {
  Job* job = nullptr;
  {
    MutexLock lock(w->lock);
    if (w->pending.load(std::memory_order_acquire) == 0) return false;
    job = w->queue[w->head];
    w->queue[w->head] = nullptr;
    w->head = (w->head + 1) % w->capacity;
    w->pending.fetch_sub(1, std::memory_order_acq_rel);
  }
  w->currentJob.store(job->id, std::memory_order_release);
  job->function(job->argument);
  w->currentJob.store(-1, std::memory_order_release);
  VN_FREE(job);
  return true;
}

void JobWorkers_Shutdown(JobWorkerPool* pool) {
  for (int32_t i = 0; i < pool->count; ++i) {
    CThread* t = pool->workers[i]->thread;
    MutexLock lock(t->m_pTermMutex);
    t->m_bStopRequested.store(true, std::memory_order_release);
  }
  for (int32_t i = 0; i < pool->count; ++i) {
    JobWorker* w = pool->workers[i];
    Thread_Join(w->thread);
    for (int32_t n = w->pending.load(), at = w->head; n > 0; --n, at = (at + 1) % w->capacity)
      VN_FREE(w->queue[at]);
    VN_FREE(w->queue);
    FreeMutex(w->thread->m_pTermMutex);
    delete w->thread;
    FreeMutex(w->lock);
    w->~JobWorker();
    VN_FREE(w);
  }
  VN_FREE(pool->workers);
  pool->workers = nullptr;
  pool->count = 0;
}

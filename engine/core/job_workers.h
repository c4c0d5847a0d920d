// Job workers: background threads that run fire-and-forget jobs (a function and a pointer).
#pragma once
#include <atomic>
#include <cstdint>

struct CThread;
struct Mutex;

using JobFn = void (*)(void* argument);

struct Job {
  int64_t id;
  JobFn function;
  uint64_t word;  // the submitter's; the worker ignores it
  void* argument;
};

constexpr int32_t JOB_WORKER_BUSY = 1;  // busy, or starting
constexpr int32_t JOB_WORKER_IDLE = 2;

struct JobWorker {
  CThread* thread;
  Job** queue;  // a ring of capacity entries
  int32_t head;  // next job to run
  int32_t tail;  // next free place
  std::atomic<int32_t> pending;  // queued and not yet taken
  int32_t capacity;
  int32_t peak;
  int32_t index;
  std::atomic<int32_t> state;
  std::atomic<int64_t> currentJob;  // -1 when none
  // Bumped (and waited on) for every job queued and for the stop: an idle worker sleeps on it
  // until there is something to do instead of polling.
  std::atomic<uint32_t> wake;
  Mutex* lock;  // "JobWorker": the ring, head and tail
};

struct JobWorkerPool {
  JobWorker** workers;
  int32_t count;
};

// The runner's pool: empty until start-up initialises and starts it.
extern JobWorkerPool g_JobWorkerPool;

// One worker per processor beyond two, at least one; the workers are made, not started.
void JobWorkers_Init(JobWorkerPool* pool);
// The same for a given processor count.
void JobWorkers_InitForProcessors(JobWorkerPool* pool, int32_t processors);
// Starts every worker's "Job Worker Thread".
void JobWorkers_Start(JobWorkerPool* pool);
// The job's id, or -1 when the pool has no workers or function is null.
int64_t JobWorkers_Submit(JobWorkerPool* pool, JobFn function, uint64_t word, void* argument);
// The frame wait about to be spent; the pool runs nothing on the caller's thread, so the wait
// comes back unchanged (never negative).
int64_t JobWorkers_AdjustWait(JobWorkerPool* pool, int64_t waitUs);
// Stops and joins the threads, drops the jobs still queued and frees the workers.
void JobWorkers_Shutdown(JobWorkerPool* pool);

// Takes the job at the head of the worker's ring and runs it on the calling thread; false
// when none was pending. The worker threads loop on it.
bool JobWorker_RunNext(JobWorker* worker);

// CThread: worker threads over POSIX threads, with the runtime's priorities mapped to nice levels.
#include "engine/platform/thread.h"

#include <pthread.h>
#include <cerrno>
#include <cstdint>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

static thread_local void* t_Marker;

void Thread_SetMainMarker() { t_Marker = reinterpret_cast<void*>(1); }
void* Thread_GetMarker() { return t_Marker; }

// Below normal is a lower nice level; time critical asks for a higher one, which needs
// privileges and silently stays at the default without them.
static void ApplyPriority(int priority) {
  int delta;
  switch (priority) {
    case 0: delta = 5; break;
    case 1: delta = 0; break;
    case 2: delta = -10; break;
    default: return;
  }
  if (delta == 0) return;
  pid_t tid = pid_t(syscall(SYS_gettid));
  errno = 0;
  int base = getpriority(PRIO_PROCESS, 0);  // the process's level: what "normal" means here
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, id_t(tid), base + delta);
}

void* Thread_StartRoutine(void* arg) {
  auto* thread = static_cast<CThread*>(arg);
  t_Marker = nullptr;
  ApplyPriority(thread->m_Priority);
  int result = thread->m_pProc(thread);
  thread->m_bRunning.store(false, std::memory_order_release);
  return reinterpret_cast<void*>(intptr_t(result));
}

bool Thread_Start(CThread* thread, ThreadProc proc, void* arg, const char* /*name*/, int priority) {
  thread->m_pArg = arg;
  thread->m_pProc = proc;
  thread->m_Priority = priority;
  thread->m_bJoined = false;
  thread->m_bRunning.store(true, std::memory_order_release);
  pthread_t handle;
  int err = pthread_create(&handle, nullptr, Thread_StartRoutine, thread);
  if (err != 0) {
    thread->m_hThread = 0;
    thread->m_LastError = uint32_t(err);
    thread->m_bRunning.store(false, std::memory_order_release);
    return false;
  }
  thread->m_hThread = uint64_t(handle);
  return true;
}

int Thread_Join(CThread* thread) {
  if (thread->m_hThread == 0 || thread->m_bJoined) return 0;
  int r = pthread_join(pthread_t(thread->m_hThread), nullptr);
  thread->m_bJoined = true;  // a joined handle is released and must not be joined again
  return r;
}

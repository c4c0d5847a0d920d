// CThread: the record through which every worker thread is started, stopped and joined.
#pragma once
#include <atomic>
#include <cstdint>

struct Mutex;
struct CThread;
using ThreadProc = int (*)(CThread* thread);

struct CThread {
  uint64_t m_hThread = 0;             // system thread handle, 0 when creation failed
  uint32_t m_LastError = 0;           // system error code when creation failed
  std::atomic<bool> m_bStopRequested{false};
  std::atomic<bool> m_bRunning{false};
  void* m_pArg = nullptr;
  ThreadProc m_pProc = nullptr;
  Mutex* m_pTermMutex = nullptr;      // owner's "TermMutex"; not touched by Thread_Start
  int32_t m_Priority = 1;             // applied by the start routine on the new thread
  bool m_bJoined = false;
};

// priority: 0 below normal, 1 normal, 2 time critical, anything else the system default.
bool Thread_Start(CThread* thread, ThreadProc proc, void* arg, const char* name, int priority);
int Thread_Join(CThread* thread);
void* Thread_StartRoutine(void* thread);

// The runtime's per-thread marker: 1 on the main thread, null on threads started here.
void Thread_SetMainMarker();
void* Thread_GetMarker();

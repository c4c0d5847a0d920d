// Mutex: recursive locks over POSIX mutexes, kept in C-runtime memory so the allocator can use them.
#include "engine/platform/mutex.h"

#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <new>

struct MutexImpl {
  pthread_mutex_t m;
};

void Mutex_Init(Mutex* mutex, const char* /*name*/) {
  // malloc, not new: the allocator's own lock is made here and must not re-enter it.
  auto* impl = static_cast<MutexImpl*>(std::malloc(sizeof(MutexImpl)));
  if (!impl) {
    std::fputs("Mutex_Init: out of memory\n", stderr);
    std::abort();
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&impl->m, &attr);
  pthread_mutexattr_destroy(&attr);
  mutex->m_pCS = impl;
}

Mutex* Mutex_Create(const char* name) {
  void* mem = std::malloc(sizeof(Mutex));
  if (!mem) {
    std::fputs("Mutex_Create: out of memory\n", stderr);
    std::abort();
  }
  auto* mutex = new (mem) Mutex();
  Mutex_Init(mutex, name);
  return mutex;
}

bool Mutex_Lock(Mutex* mutex) {
  pthread_mutex_lock(&mutex->m_pCS->m);
  return true;
}

void Mutex_Unlock(Mutex* mutex) { pthread_mutex_unlock(&mutex->m_pCS->m); }

void Mutex_Destroy(Mutex* mutex) {
  if (!mutex->m_pCS) return;
  pthread_mutex_destroy(&mutex->m_pCS->m);
  std::free(mutex->m_pCS);
  mutex->m_pCS = nullptr;
}

Mutex* Mutex_MakeNamed(MutexSlot& slot, const char* name) {
  Mutex* m = slot.load(std::memory_order_acquire);
  if (m) return m;
  Mutex* made = Mutex_Create(name);
  if (slot.compare_exchange_strong(m, made, std::memory_order_acq_rel)) return made;
  Mutex_Destroy(made);  // another thread won the race; use its lock
  std::free(made);
  return m;
}

// Mutex: the named recursive lock that guards every structure shared between threads.
#pragma once
#include <atomic>

struct MutexImpl;

struct Mutex {
  MutexImpl* m_pCS = nullptr;  // owned; the name is a label for readers and is not kept
};

Mutex* Mutex_Create(const char* name);
void Mutex_Init(Mutex* mutex, const char* name);
bool Mutex_Lock(Mutex* mutex);
void Mutex_Unlock(Mutex* mutex);
void Mutex_Destroy(Mutex* mutex);  // frees the lock's storage, not the Mutex itself

// A global named lock made on first use. Two threads may race to the first use:
// exactly one Mutex is made and both get it.
using MutexSlot = std::atomic<Mutex*>;
Mutex* Mutex_MakeNamed(MutexSlot& slot, const char* name);
// Inline: the allocator asks for its lock on every call.
inline Mutex* Mutex_GetNamed(MutexSlot& slot, const char* name) {
  Mutex* m = slot.load(std::memory_order_acquire);
  return m ? m : Mutex_MakeNamed(slot, name);
}

// Holds a lock for a scope, released on every way out, exceptions included.
class MutexLock {
 public:
  explicit MutexLock(Mutex* m) : m_(m) { Mutex_Lock(m_); }
  MutexLock(MutexSlot& slot, const char* name) : m_(Mutex_GetNamed(slot, name)) { Mutex_Lock(m_); }
  ~MutexLock() { Mutex_Unlock(m_); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* m_;
};

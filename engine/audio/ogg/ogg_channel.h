// What the streamed voices and the sync groups share of the channel code (ogg_audio.cpp).
#pragma once
#include <cstdint>

#include "engine/audio/ogg/ogg_audio.h"

// Holds a streaming thread's (or a sync group's) "OggMutex" for a scope.
class OggLocked {
 public:
  explicit OggLocked(COggStreamThread* t) : m_(&t->lock) { Mutex_Lock(m_); }
  ~OggLocked() { Mutex_Unlock(m_); }
  OggLocked(const OggLocked&) = delete;
  OggLocked& operator=(const OggLocked&) = delete;

 private:
  Mutex* m_;
};

// Appends a message to the thread's error text, which the next update prints.
void OggLog(COggStreamThread* t, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace ogg_detail {
int32_t SourceInt(uint32_t source, int32_t param);
int64_t ToMs(double seconds);
void UnqueueAll(uint32_t source);
// Opens the channel's sound (its file or its compressed data); false logged to the thread.
bool OpenStream(SOggChannel* ch, COggStreamThread* t);
void CloseChannel(SOggChannel* ch, COggStreamThread* t);
void FreeChannel(SOggChannel* ch);
}  // namespace ogg_detail

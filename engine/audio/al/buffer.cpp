// Audio buffers: the sample formats, buffer records over the caller's data, names and deletion.
#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_internal.h"
#include "engine/core/memory_manager.h"

namespace {

struct FormatInfo {
  int32_t code;
  int32_t bytes;
  int32_t channels;
  bool accepted;
};

constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1, true},          {AL_FORMAT_MONO16, 2, 1, true},
    {AL_FORMAT_STEREO8, 1, 2, true},        {AL_FORMAT_STEREO16, 2, 2, true},
    {AL_FORMAT_QUAD8, 1, 4, false},         {AL_FORMAT_QUAD16, 2, 4, false},
    {AL_FORMAT_QUAD32, 4, 4, false},        {AL_FORMAT_51CHN8, 1, 6, false},
    {AL_FORMAT_51CHN16, 2, 6, false},       {AL_FORMAT_51CHN32, 4, 6, false},
    {AL_FORMAT_61CHN8, 1, 7, false},        {AL_FORMAT_61CHN16, 2, 7, false},
    {AL_FORMAT_61CHN32, 4, 7, false},       {AL_FORMAT_71CHN8, 1, 8, false},
    {AL_FORMAT_71CHN16, 2, 8, false},       {AL_FORMAT_71CHN32, 4, 8, false},
    {AL_FORMAT_QUAD8_LOKI, 1, 4, false},    {AL_FORMAT_QUAD16_LOKI, 2, 4, false},
    {AL_FORMAT_MONO_FLOAT32, 4, 1, true},   {AL_FORMAT_STEREO_FLOAT32, 4, 2, true},
    {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1, true}, {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2, true},
};

const FormatInfo* FindFormat(int32_t code) {
  for (const FormatInfo& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

void Unlink(ALCcontext* context, ALbuffer* b) {
  if (b->m_pPrev)
    b->m_pPrev->m_pNext = b->m_pNext;
  else
    context->m_pBufferHead = b->m_pNext;
  if (b->m_pNext)
    b->m_pNext->m_pPrev = b->m_pPrev;
  else
    context->m_pBufferTail = b->m_pPrev;
}

// A source still reads a buffer it plays or holds queued.
bool InUse(ALCcontext* context, const ALbuffer* b) {
  if (b->m_pQueuedOn) return true;
  for (const ALsource* s = context->m_pSourceHead; s; s = s->m_pNext)
    if (s->m_pCurrentBuffer == b) return true;
  return false;
}

}  // namespace

int32_t FormatBytesPerSample(int32_t format) {
  const FormatInfo* f = FindFormat(format);
  return f ? f->bytes : 0;
}

int32_t FormatChannels(int32_t format) {
  const FormatInfo* f = FindFormat(format);
  return f ? f->channels : 0;
}

bool FormatAcceptedForBuffers(int32_t format) {
  const FormatInfo* f = FindFormat(format);
  return f && f->accepted;
}

void AL_FreeBuffer(ALbuffer* buffer) {
  if (buffer->m_Flags & kBufferOwnsData) MemoryManager_Free(const_cast<void*>(buffer->m_pData));
  delete[] buffer->m_pName;
  delete buffer;
}

void alGenBuffers(int32_t count, uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (count > 0 && !ids) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* b = new ALbuffer;
    b->m_Id = context->m_NextBufferId++;
    b->m_pPrev = context->m_pBufferTail;
    if (context->m_pBufferTail)
      context->m_pBufferTail->m_pNext = b;
    else
      context->m_pBufferHead = b;
    context->m_pBufferTail = b;
    ids[i] = b->m_Id;
  }
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  ALbuffer* b = AL_FindBuffer(context, id);
  if (!b || size <= 0) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  const FormatInfo* f = FindFormat(format);
  if (!f || !f->accepted) {
    AL_SetError(context, AL_INVALID_ENUM);
    return;
  }
  const int32_t frameSize = f->bytes * f->channels;
  // A source over a buffer without a rate would never advance and never end.
  if (size % frameSize != 0 || frequency <= 0 || !data) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  b->m_pData = data;
  b->m_Size = static_cast<uint32_t>(size);
  b->m_Format = format;
  b->m_Frequency = frequency;
  b->m_FrameSize = frameSize;
  b->m_Length = static_cast<uint32_t>(size / frameSize);
  b->m_LoopStart = 0;
  b->m_LoopEnd = b->m_Length;
}

void alBufferOwnData(uint32_t id) {
  ALCcontext* context = AL_CurrentContext();
  if (!context || id == 0) return;
  ContextLock lock(context);
  if (ALbuffer* b = AL_FindBuffer(context, id)) b->m_Flags |= kBufferOwnsData;
}

void alBufferName(uint32_t id, const char* text) {
  ALCcontext* context = AL_CurrentContext();
  if (!context || id == 0) return;
  ContextLock lock(context);
  ALbuffer* b = AL_FindBuffer(context, id);
  if (!b) return;
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
  }
  delete[] b->m_pName;
  b->m_pName = copy;
}

void alDeleteBuffers(int32_t count, const uint32_t* ids) {
  ALCcontext* context = AL_CurrentContext();
  if (!context || !ids) return;
  ContextLock lock(context);
  // The mixing thread would read freed samples: a buffer still played or queued refuses the
  // whole call, so nothing is half done.
  for (int32_t i = 0; i < count; ++i) {
    const ALbuffer* b = AL_FindBuffer(context, ids[i]);
    if (b && InUse(context, b)) {
      AL_SetError(context, AL_INVALID_VALUE);
      return;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    ALbuffer* b = AL_FindBuffer(context, ids[i]);
    if (!b) continue;
    Unlink(context, b);
    AL_FreeBuffer(b);
  }
}

void alGetBufferi(uint32_t id, int32_t param, int32_t* out) {
  ALCcontext* context = AL_CurrentContext();
  if (!context) return;
  ContextLock lock(context);
  if (!out) {
    AL_SetError(context, AL_INVALID_VALUE);
    return;
  }
  const ALbuffer* b = AL_FindBuffer(context, id);
  if (!b) {
    AL_SetError(context, AL_INVALID_NAME);
    return;
  }
  switch (param) {
    case AL_FREQUENCY: *out = b->m_Frequency; break;
    case AL_BITS: *out = FormatBytesPerSample(b->m_Format) * 8; break;
    case AL_CHANNELS: *out = FormatChannels(b->m_Format); break;
    case AL_SIZE: *out = static_cast<int32_t>(b->m_Size); break;
    default: AL_SetError(context, AL_INVALID_ENUM); break;
  }
}

bool alIsBuffer(uint32_t id) {
  ALCcontext* context = AL_CurrentContext();
  if (!context || id == 0) return false;
  ContextLock lock(context);
  return AL_FindBuffer(context, id) != nullptr;
}

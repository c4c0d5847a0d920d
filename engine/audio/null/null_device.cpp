#include "engine/audio/null/null_device.h"

#include <time.h>

#include "engine/audio/al/al.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/platform/timing.h"

namespace {

int NullThread(CThread* thread) {
  auto* device = static_cast<ALCdevice_null*>(thread->m_pArg);
  const int64_t frequency = device->m_Frequency > 0 ? device->m_Frequency : 48000;
  const int64_t update = device->m_UpdateSize > 0 ? device->m_UpdateSize : 1600;
  int64_t start = Timing_GetTimeUs();
  while (!device->StopRequested()) {
    int64_t due = (Timing_GetTimeUs() - start) * frequency / 1000000;
    if (due < update) {
      timespec ts{0, 1000000};
      nanosleep(&ts, nullptr);
      continue;
    }
    while (due >= update && !device->StopRequested()) {
      device->Pump();
      start += update * 1000000 / frequency;
      due -= update;
    }
  }
  return 0;
}

}  // namespace

ALCdevice_null::~ALCdevice_null() { JoinThread(); }

int32_t ALCdevice_null::BlockBytes() const {
  return FormatBytesPerSample(m_Format) * FormatChannels(m_Format) * m_UpdateSize;
}

void ALCdevice_null::Open(const char* /*name*/) {
  // Allocated here rather than on the thread so a synchronous pump needs no thread.
  m_MixBuffer.assign(static_cast<size_t>(BlockBytes() > 0 ? BlockBytes() : 0), 0);
}

const void* ALCdevice_null::Pump() {
  if (m_MixBuffer.size() != static_cast<size_t>(BlockBytes())) m_MixBuffer.assign(BlockBytes(), 0);
  Mixer_RenderBlock(this, m_MixBuffer.data(), m_UpdateSize);
  return m_MixBuffer.data();
}

void ALCdevice_null::StartThread() {
  if (m_Thread.m_bRunning.load() || m_Thread.m_hThread != 0) return;
  if (m_MixBuffer.empty()) Open(nullptr);
  Thread_Start(&m_Thread, NullThread, this, "ALCdevice_null thread", 1);
}

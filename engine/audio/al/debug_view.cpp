// Audio debug view: one line per started source with its buffers, gain, position and queue.
#include "engine/audio/al/debug_view.h"

#include <cmath>
#include <cstdio>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"

AudioDebugOverlay* g_AudioDebugOverlay = nullptr;
AudioVoiceActiveFn g_AudioVoiceActive = nullptr;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kMarker = 0xFFFF0000;

uint32_t StateColour(int32_t state) {
  switch (state) {
    case AL_PAUSED: return 0xFF00FFFF;
    case AL_STOPPED: return 0xFF0000FF;
    default: return kWhite;
  }
}

// Gains are not range-checked above: an infinite one must not become undefined as an int.
int32_t GainUnits(float gain) {
  const double v = static_cast<double>(gain) * 65536.0;
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

void DrawAudioDebug() {
  const AudioDebugOverlay* o = g_AudioDebugOverlay;
  ALCcontext* context = alcGetCurrentContext();
  if (!o || !context || !o->TextOutlined || !o->TextWidth || !o->FillRect) return;
  ContextLock lock(context);
  const float w3 = o->TextWidth("MMM", -1), w5 = o->TextWidth("MMMMM", -1), w8 = o->TextWidth("MMMMMMMM", -1);
  const float h = o->lineHeight;
  float y = 100.0f;
  o->TextOutlined(10.0f, y, 0x0FF00000, kWhite, "Audio Debug!");
  y += h;
  o->TextOutlined(10.0f, y, 0x0FF00000, kWhite, "Active Sources");
  y += h;
  char text[64];
  for (const ALsource* s = context->m_pSourceHead; s; s = s->m_pNext) {
    if (s->m_State == AL_INITIAL) continue;
    const uint32_t colour = StateColour(s->m_State);
    const bool live = s->m_Id >= 1 && g_AudioVoiceActive && g_AudioVoiceActive(static_cast<int32_t>(s->m_Id - 1));
    const ALbuffer* current = live ? s->m_pCurrentBuffer : nullptr;
    float x = 10.0f;
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(s->m_Id));
    o->TextOutlined(x, y, 0, colour, text);
    x += w3;
    std::snprintf(text, sizeof text, "%d", current ? static_cast<int32_t>(current->m_Id) : -1);
    o->TextOutlined(x, y, 0, colour, text);
    x += w3;
    std::snprintf(text, sizeof text, "%d", s->m_BuffersProcessed);
    o->TextOutlined(x, y, 0, colour, text);
    x += w3;
    std::snprintf(text, sizeof text, "%d", s->m_BuffersQueued);
    o->TextOutlined(x, y, 0, colour, text);
    x += w3;
    std::snprintf(text, sizeof text, "%d", GainUnits(s->m_Gain));
    o->TextOutlined(x, y, 0, colour, text);
    x += w5;
    std::snprintf(text, sizeof text, "%-10s", current && current->m_pName ? current->m_pName : "none");
    o->TextOutlined(x, y, 0, colour, text);
    x += 2.0f * w8;
    std::snprintf(text, sizeof text, "%08x", s->m_Position_Samples);
    o->TextOutlined(x, y, 0, colour, text);
    x += w8;
    for (const ALbuffer* b = s->m_pQueueHead; b; b = b->m_pQueueNext) {
      o->FillRect(x, y, 100.0f, h, colour);
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(b->m_Id));
      o->TextOutlined(x + 40.0f, y, 0, kMarker, text);
      if (b == s->m_pCurrentBuffer && b->m_LoopEnd > 0)  // an empty buffer has no scale for the marker
        o->FillRect(x + static_cast<float>(s->m_Position_Samples) * 100.0f / static_cast<float>(b->m_LoopEnd), y, 1.0f,
                    h, kMarker);
      x += 105.0f;
    }
    y += h;
  }
}

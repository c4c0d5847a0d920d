// Audio debug view: the list of sources the debug overlay shows while audio debugging is on.
#pragma once
#include <cstdint>

// What the view needs of the runner's debug overlay; the overlay fills it in when it exists.
struct AudioDebugOverlay {
  float lineHeight = 0.0f;
  float (*TextWidth)(const char* text, int maxLength) = nullptr;
  void (*TextOutlined)(float x, float y, uint32_t outline, uint32_t colour, const char* text) = nullptr;
  void (*FillRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
};
extern AudioDebugOverlay* g_AudioDebugOverlay;

// True when slot is a voice of the audio manager's table that is active; null until the
// audio manager exists, and then no source belongs to a live voice.
using AudioVoiceActiveFn = bool (*)(int32_t slot);
extern AudioVoiceActiveFn g_AudioVoiceActive;

void DrawAudioDebug();

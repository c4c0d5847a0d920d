// The reference renderer of the mixing benchmark: OpenAL Soft on its loopback device, HRTF off.
#pragma once
#include <cstdint>

// Voices looping one mono 16-bit buffer at a pitch and a fixed position, rendered to 48 kHz stereo float.
bool ReferenceMix_Open(int32_t voices, float pitch, float gain, const int16_t* samples, int32_t frames,
                       int32_t rate);
void ReferenceMix_Render(float* out, int32_t frames);
void ReferenceMix_Close();

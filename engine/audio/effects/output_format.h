// The output rate and channel count the effect processors size themselves for; set when a device opens.
#pragma once
#include <cstdint>

// 48000 Hz and 2 channels until an output device sets its own.
int32_t Audio_GetOutputRate();
int32_t Audio_GetOutputChannels();
void Audio_SetOutputFormat(int32_t rate, int32_t channels);

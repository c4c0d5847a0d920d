// The Sound built-ins: every audio name scripts can call, registered in its place in the
// built-in order, over the audio manager and its parts.
#pragma once
#include <cstdint>

// Registers the 114 names in order.
void Audio_RegisterBuiltins();
// The names in registration order, for tests.
int32_t AudioBuiltins_Count();
const char* AudioBuiltins_Name(int32_t index);

// The debug overlay's flag word as the audio built-ins set it: 16 shows the AL layer's source
// view, 32 the selected sync group's view. The overlay reads it each drawn frame.
uint32_t Audio_DebugOverlayFlags();
void Audio_SetDebugOverlayFlags(uint32_t flags);

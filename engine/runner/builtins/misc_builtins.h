// The misc family of built-ins: events, alarms, variables and statics, the collector's
// controls, debug output and commands, the game speed and the date family.
#pragma once
#include <cstdint>

// Registers the family in its order. The external-call names are left out when the data file
// asks for it, the GIF and gc_* names are only there for new-format data.
void Misc_RegisterBuiltins();

// Where debug_event's "GetUsedMem" reads the private bytes: a /proc/self/smaps_rollup text.
// -1 when the text has no private counters.
int64_t Misc_PrivateBytesFromSmaps(const char* text);

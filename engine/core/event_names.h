// Readable names of events, keys and the event subtypes, for error reports and tools.
#pragma once
#include <cstdint>

// Each answers text in one static buffer of its own, valid until its next call.
// Step events of kind 4 name the object of the subtype through the instance seam.
const char* Event_GetName(int32_t type, int32_t subtype);
const char* Event_GetKeyName(int32_t code);
const char* Event_GetMouseEventName(int32_t subtype);
const char* Event_GetOtherEventName(int32_t subtype);
const char* Event_GetAsyncEventName(int32_t subtype);


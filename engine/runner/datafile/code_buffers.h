// The bytecode of the data file's code entries, for the interpreter: one buffer per code index,
// made on first use and kept until the data file is freed.
#pragma once
#include <cstdint>

class CCode;
class VMBuffer;

// The buffer of a code record, or null when its index has no bytecode.
VMBuffer* CodeBuffers_Get(CCode* code);
// The buffer of a code index (no record needed), or null.
VMBuffer* CodeBuffers_ForIndex(int32_t index);
// The text of STRG entry index (null for an entry of offset 0); exists is false past the table.
const char* CodeBuffers_String(uint32_t index, bool* exists);
// Points the interpreter at these two.
void CodeBuffers_Install();
void CodeBuffers_Free();

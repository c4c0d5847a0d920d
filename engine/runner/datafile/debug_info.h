// Debug companion file: the data file's name with ".kxdebug", a FORM container with DBGI
// (position tables by code index), SCPT (source texts by code index) and INST chunks.
#pragma once
#include <cstdint>

// Copies the bytes and keeps the three tables; false (nothing kept) when the size differs from
// the FORM size + 8 or a table does not fit the file.
bool DebugInfo_Load(const uint8_t* bytes, uint32_t size);
// RunnerLoadGame's step: the file beside gamePath with its extension replaced, when it exists.
bool DebugInfo_ReadBeside(const char* gamePath);
void DebugInfo_Free();
// The whole file as it was read; null without one.
const uint8_t* DebugInfo_Bytes(uint32_t* size);

// The position table of a code entry (u32 n, then n / 2 pairs {int32 bytecode offset, int32
// source position}), checked to lie inside the file; null when an index is out of range, the
// offset is 0 or the table does not fit.
const uint8_t* DebugInfo_GetEntry(int32_t codeIndex);
// The source text of a code entry; null without one.
const char* DebugInfo_SourceText(int32_t codeIndex);
// INST: the instance records for the debugger and their count; null without the chunk.
const uint8_t* DebugInfo_Instances(uint32_t* count, uint32_t* bytes);

// CRC-32: the reflected 0xEDB88320 table and a register left without final inversion.
#pragma once
#include <cstdint>

// Kept for the start-up sequence; the table is built at compile time, so this costs nothing.
void Crc32_InitTable();
// The register after the bytes, starting from 0xFFFFFFFF and never inverted: the bitwise
// complement of the usual CRC-32. A negative length counts as none.
uint32_t Crc32_Compute(const void* bytes, int32_t length);
// Feeds more bytes into a register from Crc32_Compute or an earlier update.
uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t length);
// The same over a text up to its zero byte; no text gives 0xFFFFFFFF.
uint32_t Crc32_ComputeText(const char* text);

// Digest and encoding built-ins: md5 and sha1 of texts and files, base64 of texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Called once at start-up with the system-service built-ins.
void Digest_RegisterBuiltins();

// The 16-bit units the *_unicode digests run over, as little-endian bytes. A code point
// past 0xFFFF gives its low 16 bits, then its high 16 bits. A sequence cut short by the
// terminator ends the text without a unit, and nothing past the terminator is read.
std::vector<uint8_t> Digest_TextUnits(const char* text);

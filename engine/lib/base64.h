// Base64: the standard alphabet with "=" padding, no line breaks.
#pragma once
#include <cstdint>

// Writes the 4 * ceil(n / 3) characters and a zero byte into out. A capacity below the
// encoded length raises the runtime error and leaves an empty text (nothing for capacity 0);
// the zero byte is dropped when only it does not fit.
void base64_encode(const void* bytes, int32_t n, char* out, int32_t capacity);

// The byte count a text decodes to; the empty text gives -3.
int32_t base64_decoded_size(const char* text);

// Decodes up to the first "=" or character outside the alphabet, never failing. Bytes go to
// positions below capacity (below capacity - 1 with terminate); with terminate a zero byte
// follows the data when it lands at capacity - 2 or before. Returns the data bytes written.
int32_t base64_decode(const char* text, int32_t capacity, void* out, bool terminate);

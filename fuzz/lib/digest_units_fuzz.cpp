// Fuzz target: the 16-bit units of the unicode digests never read past a text's terminator,
// however its sequences are cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/lib/digest.h"
#include "engine/io/digest_builtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // Exactly the text and its zero byte on the heap, so a read past the end is caught.
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;
  const size_t length = std::strlen(text);
  const std::vector<uint8_t> units = Digest_TextUnits(text);
  // At most one code point per byte, at most two units (four bytes) per code point.
  if (units.size() % 2 != 0 || units.size() > 4 * length) std::abort();
  char hex[41];
  Sha1_HexOf(units.data(), units.size(), hex);
  std::free(text);
  return 0;
}

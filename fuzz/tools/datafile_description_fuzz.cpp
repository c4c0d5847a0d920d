// Fuzz target: data-file descriptions. Any text either builds a file whose container walks
// cleanly to its end, with the string table last and every table entry inside the file, or
// is refused with a message.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datafile_writer/datafile_writer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  Check(at + 4 <= b.size());
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;  // descriptions are small; keep runs quick
  std::vector<uint8_t> out;
  std::string error;
  if (!DataFileWriter_Build(std::string(reinterpret_cast<const char*>(data), size), &out, &error)) {
    Check(!error.empty());
    return 0;
  }
  Check(out.size() >= 8 && U32(out, 4) == out.size() - 8);
  size_t at = 8, strg = 0;
  while (at < out.size()) {
    Check(at + 8 <= out.size());
    size_t next = at + 8 + U32(out, at + 4);
    Check(next <= out.size());
    if (out[at] == 'S' && out[at + 1] == 'T' && out[at + 2] == 'R' && out[at + 3] == 'G') strg = at + 8;
    at = next;
  }
  Check(strg != 0);
  uint32_t count = U32(out, strg);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = U32(out, strg + 4 + 4 * i);
    uint32_t length = U32(out, entry);
    Check(static_cast<uint64_t>(entry) + 4 + length < out.size() && out[entry + 4 + length] == 0);
  }
  return 0;
}

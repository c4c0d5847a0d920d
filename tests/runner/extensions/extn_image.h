// Writer-built data files with an EXTN chunk, and the places inside them tests patch.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/datafile_writer/datafile_writer.h"

namespace extntest {

struct Image {
  std::vector<uint8_t> bytes;
  uint32_t payload = 0, size = 0;  // the EXTN chunk's payload

  uint32_t Word(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  void Put(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  // Record offsets along the first package's first file.
  uint32_t Package() const { return Word(payload + 4); }
  uint32_t File() const { return Word(Word(Package() + 12) + 4); }
  uint32_t Function() const { return Word(File() + 20); }
};

inline bool Build(const std::string& description, Image* image, std::string* error) {
  if (!DataFileWriter_Build(description, &image->bytes, error)) return false;
  for (uint32_t at = 8; at + 8 <= image->bytes.size();) {
    const uint32_t size = image->Word(at + 4);
    if (std::memcmp(image->bytes.data() + at, "EXTN", 4) == 0) {
      image->payload = at + 8;
      image->size = size;
      return true;
    }
    at += 8 + size;
  }
  *error = "no EXTN chunk";
  return false;
}

}  // namespace extntest

// Writer-built data files for the sprite tests: the bytes with the closing NUL the loader's image
// has, and the SPRT and TPAG payloads found in them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/sprites/sprite_table.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace spritetest {

inline uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

inline void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

struct Chunk {
  uint32_t offset = 0, size = 0;
};

inline Chunk FindChunk(const std::vector<uint8_t>& b, const char* tag) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
    if (std::memcmp(b.data() + at, tag, 4) == 0) return {static_cast<uint32_t>(at + 8), Word(b, at + 4)};
  return {};
}

struct DataFile {
  std::vector<uint8_t> bytes;  // the file, then one NUL
  uint32_t size = 0;
  Chunk sprt, tpag;

  ::testing::AssertionResult Build(const std::string& description) {
    std::string error;
    if (!DataFileWriter_Build(description, &bytes, &error)) return ::testing::AssertionFailure() << error;
    size = static_cast<uint32_t>(bytes.size());
    bytes.push_back(0);
    sprt = FindChunk(bytes, "SPRT");
    tpag = FindChunk(bytes, "TPAG");
    return ::testing::AssertionSuccess();
  }
  bool Load(bool format2 = true) {
    return Sprite_LoadChunk(bytes.data(), size, sprt.offset, sprt.size, tpag.offset, tpag.size, format2);
  }
  // The file offset of sprite i's record.
  uint32_t Record(uint32_t i) const { return Word(bytes, sprt.offset + 4 + 4 * i); }
  uint32_t Entry(uint32_t i) const { return Word(bytes, tpag.offset + 4 + 4 * i); }
};

}  // namespace spritetest

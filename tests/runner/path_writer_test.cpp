// Paths written by the data-file writer read back through the PATH reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runner/paths/path.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The payload of the first chunk with that tag in a FORM file.
bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = Word(b, at + 4);
      return true;
    }
  }
  return false;
}

TEST(PathsWritten, LoadAsDescribed) {
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(DataFileWriter_Build(R"({"paths": [
      {"name": "pth_square", "closed": true, "points": [[0, 0], [100, 0], [100, 100]]},
      null,
      {"name": "pth_curve", "kind": 1, "closed": false, "precision": 30,
       "points": [[0, 0, 50], [100, 0, 100], [100, 100, 150]]}]})",
                                   &file, &error))
      << error;
  uint32_t offset = 0, size = 0;
  ASSERT_TRUE(FindChunk(file, "PATH", &offset, &size));
  ASSERT_TRUE(Path_LoadChunk(file.data(), static_cast<uint32_t>(file.size()), offset, size));
  ASSERT_EQ(Path_TableLength(), 3);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_FindByName("pth_curve"), 2);
  const CPath* square = Path_Find(0);
  EXPECT_TRUE(square->GetClosed());
  EXPECT_NEAR(square->GetLength(), 341.42f, 0.01f);
  EXPECT_EQ(square->GetPoint(1).speed, 100.0f);
  const CPath* curve = Path_Find(2);
  EXPECT_EQ(curve->GetKind(), PATH_KIND_SMOOTH);
  EXPECT_EQ(curve->GetPrecision(), PATH_PRECISION_MAX);
  EXPECT_EQ(curve->GetPoint(2).speed, 150.0f);
  EXPECT_EQ(curve->GetSpeed(0.0f), 50.0f);
  EXPECT_EQ(curve->GetSpeed(1.0f), 150.0f);
  Path_FreeAll();
}

TEST(PathsWritten, BadPointsAreRefusedByTheWriter) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(DataFileWriter_Build(R"({"paths": [{"name": "p", "points": [[1]]}]})", &file, &error));
  EXPECT_NE(error.find("a point is [x, y] or [x, y, speed]"), std::string::npos) << error;
}

}  // namespace

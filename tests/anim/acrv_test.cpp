// Animation curves written by the data-file writer read back through the ACRV reader, and
// damaged chunks that stop the reader without reading outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anim_curve.h"
#include "tests/anim/anim_test_world.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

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

const char* kCurves = R"({"anim_curves": [
    {"name": "ramp", "channels": [
      {"name": "x", "type": 0, "iterations": 16, "points": [[0, 0], [1, 10]]},
      {"name": "y", "type": 2, "iterations": 4,
       "points": [[0, 0, 0, 0, 0.25, 1], [1, 2, -0.25, 0, 0, 0]]}]},
    {"name": "empty", "channels": []}]})";

class AcrvRead : public animtest::AnimWorld {
 protected:
  void SetUp() override {
    AnimWorld::SetUp();
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kCurves, &file_, &error)) << error;
    ASSERT_TRUE(FindChunk(file_, "ACRV", &offset_, &size_));
  }
  bool Load(const std::vector<uint8_t>& file) {
    return ACRV_Load(file.data() + offset_, size_, file.data(), file.size());
  }
  std::vector<uint8_t> file_;
  uint32_t offset_ = 0, size_ = 0;
};

TEST_F(AcrvRead, CurvesLoadAsDescribed) {
  ASSERT_TRUE(Load(file_));
  EXPECT_EQ(AnimCurveTable_LoadedCount(), 2);
  EXPECT_EQ(AnimCurveTable_FindIndex("empty"), 1);
  CAnimCurve* ramp = AnimCurveTable_Get(AnimCurveTable_FindIndex("ramp"));
  ASSERT_NE(ramp, nullptr);
  EXPECT_TRUE(ramp->fromDataFile);
  ASSERT_EQ(ramp->channels.size(), 2u);
  EXPECT_EQ(ramp->channels[0]->name, "x");
  EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(ramp->channels[0], 0.25f), 2.5f);
  CAnimCurveChannel* y = ramp->channels[1];
  EXPECT_EQ(y->type, CURVE_TYPE_BEZIER);
  EXPECT_FLOAT_EQ(y->points[0]->outHandleY, 1);
  EXPECT_FLOAT_EQ(y->points[1]->inHandleX, -0.25f);
  AnimCurveChannel_Evaluate(y, 0.5f);
  EXPECT_EQ(y->cache.size(), 9u);
  EXPECT_FLOAT_EQ(y->cache.back().y, 2);
}

TEST_F(AcrvRead, DamagedCountsAndOffsetsStopTheLoad) {
  const size_t firstRecord = Word(file_, offset_ + 8);
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t loaded;
  } rows[] = {
      {"curve count past the chunk", offset_ + 4, 0x40000000u, 0},
      {"negative curve count", offset_ + 4, 0xffffffffu, 0},
      {"record offset past the file", offset_ + 8, 0xfffffff0u, 0},
      {"second record past the file", offset_ + 12, static_cast<uint32_t>(file_.size() - 4), 1},
      {"channel count past the file", firstRecord + 8, 0x7fffffffu, 0},
      {"name string past the file", firstRecord, 0xfffffff0u, 0},
      {"point count past the file", firstRecord + 12 + 12, 0x10000000u, 0},
      {"negative point count", firstRecord + 12 + 12, 0xffffffffu, 0},
  };
  for (const Damage& d : rows) {
    SequenceManager_ClearAll();
    std::vector<uint8_t> bad = file_;
    PutWord(&bad, d.at, d.value);
    EXPECT_FALSE(Load(bad)) << d.what;
    EXPECT_EQ(AnimCurveTable_LoadedCount(), d.loaded) << d.what;
    EXPECT_EQ(AnimCurveTable_Count(), d.loaded) << d.what;
  }
}

TEST_F(AcrvRead, EveryCutOfTheFileIsRefusedSafely) {
  // The chunk and its records cut short at every length: never a read outside the bytes given.
  for (size_t cut = offset_; cut < file_.size(); ++cut) {
    SequenceManager_ClearAll();
    std::vector<uint8_t> part(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(cut));
    const size_t chunkBytes = std::min<size_t>(size_, cut - offset_);
    ACRV_Load(part.data() + offset_, chunkBytes, part.data(), part.size());
    EXPECT_LE(AnimCurveTable_Count(), 2);
  }
}

TEST(AcrvWriter, BadPointsAreRefused) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(DataFileWriter_Build(
      R"({"anim_curves": [{"name": "c", "channels": [{"name": "x", "points": [[1, 2, 3]]}]}]})", &file, &error));
  EXPECT_NE(error.find("a curve point is"), std::string::npos) << error;
}

}  // namespace

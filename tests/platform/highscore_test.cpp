// The high-score table: insertion order, the changed flag, and the "hiscore.dat" image written
// with its padding and read back, every truncation of it read without passing its end.
#include "engine/platform/highscore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Row {
  std::string name;
  int32_t value;
  bool operator==(const Row& o) const { return name == o.name && value == o.value; }
};

std::vector<Row> Table() {
  std::vector<Row> out;
  for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
    const char* n = HighScore_Name(place);
    out.push_back({n ? n : "(none)", HighScore_Value(place)});
  }
  return out;
}

class HighScore : public ::testing::Test {
 protected:
  void SetUp() override {
    HighScore_Clear();
    HighScore_SetChanged(false);
  }
  void TearDown() override {
    HighScore_Clear();
    HighScore_SetChanged(false);
  }
};

TEST_F(HighScore, EqualScoresGoBelowAndLowScoresChangeNothing) {
  HighScore_Add("zero", 0);  // above no entry of a cleared table
  EXPECT_FALSE(HighScore_Changed());
  HighScore_Add("five", 5);
  HighScore_Add("first seven", 7);
  HighScore_Add("second seven", 7);
  EXPECT_TRUE(HighScore_Changed());
  std::vector<Row> want = {{"first seven", 7}, {"second seven", 7}, {"five", 5}};
  for (int i = 0; i < 7; ++i) want.push_back({"<nobody>", 0});
  EXPECT_EQ(Table(), want);
  // Place 10 drops out when the table is full.
  for (int i = 0; i < 10; ++i) HighScore_Add("n", 100 + i);
  EXPECT_EQ(HighScore_Value(1), 109);
  EXPECT_EQ(HighScore_Value(10), 100);
  EXPECT_EQ(HighScore_Name(0), nullptr);
  EXPECT_EQ(HighScore_Name(11), nullptr);
  EXPECT_EQ(HighScore_Value(11), 0);
}

TEST_F(HighScore, ImageHoldsPaddedNamesAndRoundTrips) {
  HighScore_Add("fives", -3);  // below 0: not inserted
  HighScore_Add("abcde", 42);
  HighScore_Add("abcd", 41);
  const std::vector<uint8_t> image = HighScore_Serialise();
  ASSERT_GE(image.size(), 8u);
  EXPECT_EQ(std::memcmp(image.data(), "HISC", 4), 0);
  uint32_t size;
  std::memcpy(&size, image.data() + 4, 4);
  EXPECT_EQ(size, image.size());
  // Place 1: length 5, the name, three bytes 0xF0, the value.
  const uint8_t first[] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0, 42, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image.data() + 8, first, sizeof first), 0);
  // Place 2: a name of four needs no filler.
  const uint8_t second[] = {4, 0, 0, 0, 'a', 'b', 'c', 'd', 41, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image.data() + 24, second, sizeof second), 0);
  EXPECT_EQ(image.size(), 8u + 16 + 12 + 8 * 16);

  const std::vector<Row> before = Table();
  HighScore_Clear();
  HighScore_SetChanged(true);
  HighScore_Parse(image.data(), image.size());
  EXPECT_EQ(Table(), before);
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScore, TruncatedAndForeignImagesReadNothingPastTheirEnd) {
  for (int i = 0; i < 10; ++i) HighScore_Add(("player" + std::to_string(i)).c_str(), 1000 - i);
  const std::vector<uint8_t> image = HighScore_Serialise();
  const std::vector<Row> full = Table();
  for (size_t n = 0; n < image.size(); ++n) {
    // An exact-size copy, so a read past its end shows under the address sanitiser.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
    std::memcpy(copy.get(), image.data(), n);
    HighScore_Clear();
    HighScore_Parse(copy.get(), n);
    EXPECT_EQ(Table()[0].name, "<nobody>") << n;  // shorter than its size field: ignored
    // With the size field lowered to the cut, the records that fit are read.
    if (n >= 8) {
      const auto cut = static_cast<uint32_t>(n);
      std::memcpy(copy.get() + 4, &cut, 4);
      HighScore_Clear();
      HighScore_Parse(copy.get(), n);
      const std::vector<Row> got = Table();
      int read = 0;
      while (read < HIGHSCORE_PLACES && got[read] == full[read]) ++read;
      for (int k = read; k < HIGHSCORE_PLACES; ++k) EXPECT_EQ(got[k], (Row{"<nobody>", 0})) << n << " " << k;
      EXPECT_LT(read, HIGHSCORE_PLACES) << n;
    }
  }
  // Another magic, or a name longer than 256 bytes, stops the reading.
  std::vector<uint8_t> foreign = image;
  foreign[0] = 'X';
  HighScore_Clear();
  HighScore_Parse(foreign.data(), foreign.size());
  EXPECT_EQ(Table()[0].name, "<nobody>");
  std::vector<uint8_t> longName = image;
  const uint32_t huge = 257;
  std::memcpy(longName.data() + 8 + 16, &huge, 4);  // place 2's length ("player0" takes 16 bytes)
  HighScore_Clear();
  HighScore_Parse(longName.data(), longName.size());
  EXPECT_EQ(Table()[0], full[0]);
  EXPECT_EQ(Table()[1].name, "<nobody>");
}

}  // namespace

#include "engine/gpu/texture_group.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextureGroup, ExternalFileNames) {
  TextureGroup withDir{"level1", "tex", ".png", 1, 0, 0, 0};
  TextureGroup noDir{"level1", "", ".kxq", 1, 0, 0, 0};
  char out[TEXTURE_FILE_NAME_MAX];
  ASSERT_TRUE(TextureGroup_ExternalFileName(out, sizeof out, &withDir, 3, 9));
  EXPECT_STREQ(out, "tex/level1_3.png");
  ASSERT_TRUE(TextureGroup_ExternalFileName(out, sizeof out, &noDir, 0, 9));
  EXPECT_STREQ(out, "level1_0.kxq");
  ASSERT_TRUE(TextureGroup_ExternalFileName(out, sizeof out, nullptr, 0, 12));
  EXPECT_STREQ(out, "texture_12.kxtex");

  // a name one byte too long is refused whole, never cut to another file's name
  const std::string longName(TEXTURE_FILE_NAME_MAX - std::string("_1.png").size(), 'g');
  TextureGroup tooLong{longName.c_str(), "", ".png", 1, 0, 0, 0};
  EXPECT_FALSE(TextureGroup_ExternalFileName(out, sizeof out, &tooLong, 1, 0));
  EXPECT_STREQ(out, "");
  const std::string fits(longName.size() - 1, 'g');
  TextureGroup justFits{fits.c_str(), "", ".png", 1, 0, 0, 0};
  EXPECT_TRUE(TextureGroup_ExternalFileName(out, sizeof out, &justFits, 1, 0));
  EXPECT_EQ(std::string(out).size(), TEXTURE_FILE_NAME_MAX - 1);
}

}  // namespace

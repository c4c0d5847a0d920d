#include <gtest/gtest.h>

#include <string>

#include "engine/runner/banner.h"

TEST(Banner, VersionBetweenStarLines) {
  char buf[256];
  int n = Runner_FormatBanner(buf, sizeof buf);
  std::string s(buf, n);
  std::string stars(39, '*');
  EXPECT_EQ(s, "\n" + stars + "\n*     Wuxo Games Runner v2023.2(1)[r90]    *\n" + stars + "\t \n");
}

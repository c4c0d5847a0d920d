// Zip unpacking into the save area, with archives made by python3's zipfile.
#include "engine/io/zip_unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/io/file_roots.h"
#include "tests/io/zip_maker.h"

namespace {

namespace fs = std::filesystem;

class ZipUnpackTest : public FileRootsTest {
 protected:
  void TearDown() override {
    g_ZipEntryLimit = saved;
    FileRootsTest::TearDown();
  }
  // Every regular file and link under the temporary root, relative to it.
  std::vector<std::string> FilesUnderRoot() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  int64_t saved = g_ZipEntryLimit;
};

TEST(ZipEntryNameTest, NamesThatLeaveTheFolderAreRefused) {
  struct Case { const char* name; const char* safe; };
  const Case cases[] = {
      {"a/b.txt", "a/b.txt"}, {"a\\b.txt", "a/b.txt"}, {"..a/b", "..a/b"},
      {"../e", nullptr},      {"/abs", nullptr},       {"a\\..\\..\\b", nullptr},
      {"C:x", nullptr},       {"\\abs", nullptr},      {"a/..", nullptr},
      {"", nullptr},          {"x/../../y", nullptr},
  };
  for (const Case& c : cases) {
    char out[64];
    const bool ok = Zip_SafeEntryName(c.name, out, sizeof out);
    EXPECT_EQ(ok, c.safe != nullptr) << c.name;
    if (ok && c.safe) {
      EXPECT_STREQ(out, c.safe) << c.name;
    }
  }
}

TEST_F(ZipUnpackTest, AFolderAndTwoFilesUnpackUnderTheDestination) {
  const std::string archive = root + "/plain.zip";
  ASSERT_TRUE(MakeZip(archive,
                      "  z.writestr('sub/', '')\n"
                      "  z.writestr('sub/one.txt', 'first')\n"
                      "  z.writestr('Two.txt', 'second' * 1000)\n"));
  EXPECT_EQ(Zip_Unpack(archive.c_str(), "out"), 3);
  EXPECT_EQ(ReadFile(save + "out/sub/one.txt"), "first");
  EXPECT_EQ(ReadFile(save + "out/Two.txt").size(), 6000u);
  EXPECT_EQ(Zip_Unpack((root + "/missing.zip").c_str(), "out"), 0);
  const std::string junk = root + "/junk.zip";
  WriteFile(junk, "PK not really");
  EXPECT_EQ(Zip_Unpack(junk.c_str(), "out"), 0);
}

// Names differing only in case are two entries with their own bytes.
TEST_F(ZipUnpackTest, EntriesAreReadByIndex) {
  const std::string archive = root + "/case.zip";
  ASSERT_TRUE(MakeZip(archive,
                      "  z.writestr('A/x.txt', 'upper')\n"
                      "  z.writestr('a/x.txt', 'lower')\n"));
  EXPECT_EQ(Zip_Unpack(archive.c_str(), "d"), 2);
  EXPECT_EQ(ReadFile(save + "d/A/x.txt"), "upper");
  EXPECT_EQ(ReadFile(save + "d/a/x.txt"), "lower");
}

TEST_F(ZipUnpackTest, AHostileArchiveWritesNothingOutsideTheDestination) {
  g_ZipEntryLimit = 1 << 20;
  const std::string archive = root + "/hostile.zip";
  ASSERT_TRUE(MakeZip(archive,
                      "  z.writestr('../e', 'escape')\n"
                      "  z.writestr('/abs', 'absolute')\n"
                      "  z.writestr('a\\\\..\\\\..\\\\b', 'backslashes')\n"
                      "  z.writestr('C:x', 'drive')\n"
                      "  link = zipfile.ZipInfo('link')\n"
                      "  link.external_attr = 0o120777 << 16\n"
                      "  link.create_system = 3\n"
                      "  z.writestr(link, '/etc/passwd')\n"
                      "  z.writestr('bomb', bytes(4 << 20))\n"
                      "  z.writestr('big', 'claims four gigabytes')\n"
                      "  z.writestr('ok.txt', 'kept')\n"));
  // Make "big" claim 4 GB in its local and central headers.
  std::string bytes = ReadFile(archive);
  for (size_t at = 0; (at = bytes.find("big", at)) != std::string::npos; ++at) {
    for (size_t back : {size_t{30}, size_t{46}}) {
      if (at < back) continue;
      const size_t header = at - back;
      const bool local = back == 30 && bytes.compare(header, 4, "PK\x03\x04") == 0;
      const bool central = back == 46 && bytes.compare(header, 4, "PK\x01\x02") == 0;
      if (local) bytes.replace(header + 22, 4, "\xF0\xFF\xFF\xFF");
      if (central) bytes.replace(header + 24, 4, "\xF0\xFF\xFF\xFF");
    }
  }
  WriteFile(archive, bytes);

  EXPECT_EQ(Zip_Unpack(archive.c_str(), "dest"), 8);
  EXPECT_EQ(ReadFile(save + "dest/ok.txt"), "kept");
  // The size claim is not trusted: only the bytes that inflate arrive.
  EXPECT_EQ(ReadFile(save + "dest/big"), "claims four gigabytes");
  const std::vector<std::string> expected = {"hostile.zip", "save/dest/big", "save/dest/ok.txt"};
  EXPECT_EQ(FilesUnderRoot(), expected);
}

}  // namespace

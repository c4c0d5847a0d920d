// The EXTN reader: what a written chunk holds once read, and corrupt chunks refused whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/runner/extensions/extension_package.h"
#include "tests/runner/extensions/extn_image.h"

namespace {

const char* kPackages = R"({
  "header": {"bytecode_version": 17, "name": "extn"},
  "extensions": [
    {"name": "Pack", "folder": "PackFolder", "auxiliary": "aux",
     "files": [{"file": "libpack.so", "init": "pack_init", "final": "pack_final", "kind": 1,
                "functions": [{"name": "wide", "external": "wide_c", "id": 3, "kind": 12, "return": 1,
                               "args": [1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1]},
                              null]}],
     "options": [{"name": "colour", "value": "blue", "kind": 2}, null]},
    null,
    {"name": "Bare"}
  ]
})";

class ExtnChunk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(extntest::Build(kPackages, &image_, &error)) << error;
  }
  void TearDown() override { Extension_Clear(); }
  bool Load(const char** why) {
    return Extension_LoadChunk(image_.bytes.data(), static_cast<uint32_t>(image_.bytes.size()), image_.payload,
                               image_.size, why);
  }
  extntest::Image image_;
};

TEST_F(ExtnChunk, EveryRecordIsReadAndEmptySlotsKeepTheirDefaults) {
  const char* why = nullptr;
  ASSERT_TRUE(Load(&why)) << why;
  ASSERT_EQ(Extension_Count(), 3);
  EXPECT_EQ(Extension_Get(1), nullptr);
  const CExtensionPackage* p = Extension_Get(0);
  EXPECT_EQ(p->name, "Pack");
  EXPECT_EQ(p->folderName, "PackFolder");
  EXPECT_EQ(p->auxiliaryName, "aux");
  ASSERT_EQ(p->fileCount, 1);
  const CExtensionFile* f = p->files[0];
  EXPECT_EQ(f->fileName, "libpack.so");
  EXPECT_EQ(f->initFunction, "pack_init");
  EXPECT_EQ(f->finalFunction, "pack_final");
  ASSERT_EQ(f->functionCount, 2);
  const CExtensionFunction* wide = f->functions[0];
  EXPECT_EQ(wide->externalName, "wide_c");
  EXPECT_EQ(wide->id, 3);
  EXPECT_EQ(wide->kind, 12);
  EXPECT_EQ(wide->returnType, 1);
  EXPECT_EQ(wide->argCount, 20) << "the count as written";
  EXPECT_EQ(wide->argTypes[15], 2);
  EXPECT_EQ(wide->ArgType(16), 2) << "past the stored sixteen";
  EXPECT_EQ(f->functions[1]->argCount, -1) << "an entry 0 keeps the defaults";
  ASSERT_EQ(p->optionCount, 2);
  EXPECT_EQ(p->options[0]->value, "Ymx1ZQ==");
  EXPECT_EQ(p->options[1]->name, "");
  const CExtensionPackage* bare = Extension_Get(2);
  EXPECT_EQ(bare->fileCount, 0);
  EXPECT_EQ(bare->optionCount, 0);
  EXPECT_EQ(bare->folderName.rfind("temp", 0), 0u) << "no folder in the record keeps the made-up one";
  EXPECT_EQ(Extension_FindByName("Bare"), 2);
  EXPECT_EQ(Extension_FindFunctionId("wide"), 3);
  EXPECT_EQ(Extension_FindFunctionId("missing"), -1);
}

TEST_F(ExtnChunk, ACorruptChunkIsRefusedWholeWithWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(extntest::Image&)> corrupt;
    const char* error;
  };
  const uint32_t end = static_cast<uint32_t>(image_.bytes.size());
  const Case cases[] = {
      {"a file claiming more functions than its chunk holds",
       [](extntest::Image& i) { i.Put(i.File() + 16, 0x10000000); },
       "a file record claims more functions than its chunk holds"},
      {"more packages than the chunk holds", [](extntest::Image& i) { i.Put(i.payload, 0xFFFFFFFF); },
       "a list claims more entries than its chunk holds"},
      {"a package past the end of the file", [end](extntest::Image& i) { i.Put(i.payload + 4, end + 64); },
       "a record lies outside the chunk"},
      {"a text past the end of the file", [end](extntest::Image& i) { i.Put(i.Package() + 4, end + 1); },
       "a text lies outside the file"},
      {"more argument types than the chunk holds", [](extntest::Image& i) { i.Put(i.Function() + 20, 0x7FFFFFFF); },
       "a function record claims more types than its chunk holds"},
      {"a function record inside the header", [](extntest::Image& i) { i.Put(i.File() + 20, 8); },
       "a record lies outside the chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    extntest::Image broken = image_;
    c.corrupt(broken);
    const char* why = nullptr;
    EXPECT_FALSE(Extension_LoadChunk(broken.bytes.data(), end, broken.payload, broken.size, &why));
    EXPECT_STREQ(why, c.error);
    EXPECT_EQ(Extension_Count(), 0);
  }
}

TEST_F(ExtnChunk, ATextWithoutItsEndIsRefused) {
  // The last byte of the image is the end of STRG's last text: take its NUL away.
  image_.bytes.back() = 'x';
  image_.Put(image_.Package() + 4, static_cast<uint32_t>(image_.bytes.size() - 1));
  const char* why = nullptr;
  EXPECT_FALSE(Load(&why));
  EXPECT_STREQ(why, "a text runs past the end of the file");
}

}  // namespace

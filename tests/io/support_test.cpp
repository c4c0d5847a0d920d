// Support routines: directory parts, directory texts, the environment, powers of two, the
// adapter map and the language table of LANG chunks, whole and hostile.
#include "engine/io/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"

namespace {

std::string Dir(const char* path, bool include) {
  char* d = FileName_GetDir(path, include);
  std::string s = d ? d : "<null>";
  MemoryManager_Free(d);
  return s;
}

TEST(SupportTest, DirectoryPartsTextsPowersAndEnvironment) {
  struct {
    const char* path;
    bool include;
    const char* expected;
  } dirs[] = {{"file", true, ""},        {"/x", false, ""},        {"/x", true, "/"},
              {"a\\b/c.txt", false, "a\\b"}, {"a\\b/c.txt", true, "a\\b/"}, {"", true, ""}};
  for (const auto& c : dirs) EXPECT_EQ(Dir(c.path, c.include), c.expected) << c.path;

  for (const auto& [text, expected] : std::vector<std::pair<const char*, const char*>>{
           {"/save/", "/save/"}, {"/save", "/save/"}, {"c:\\x\\", "c:\\x\\"}, {"", ""}}) {
    RValue v;
    RValueInitUnset(&v);
    Value_SetDirectoryText(&v, text);
    ASSERT_EQ(RValueKindOf(&v), RVK_STRING);
    EXPECT_STREQ(v.pRefString->text, expected);
    RValueDestroy(&v);
  }

  const uint32_t powers[][2] = {{0, 0}, {1, 1}, {5, 8}, {8, 8}, {1u << 31, 1u << 31}, {(1u << 31) + 1, 0}, {0xFFFFFFFF, 0}};
  for (const auto& p : powers) EXPECT_EQ(NextPowerOfTwo(p[0]), p[1]) << p[0];

  setenv("VN_SUPPORT_VAR", "x y", 1);
  char* v = Env_GetVariableUtf8("VN_SUPPORT_VAR");
  EXPECT_STREQ(v, "x y");
  MemoryManager_Free(v);
  unsetenv("VN_SUPPORT_VAR");
  EXPECT_EQ(Env_GetVariableUtf8("VN_SUPPORT_VAR"), nullptr);
}

TEST(SupportTest, AdapterMapHasZerosAndNullPointersWithoutADevice) {
  const int32_t index = OS_CreateVideoAdapterInfoMap();
  ASSERT_GE(index, 0);
  CDS_Map* map = DsMap_Get(index);
  ASSERT_NE(map, nullptr);
  auto find = [&](const char* key) {
    RValue k;
    RValueInitString(&k, key);
    const DsMapEntry* e = map->FindEntry(&k);
    RValueDestroy(&k);
    return e ? &e->value : nullptr;
  };
  const RValue* d = find("video_adapter_description");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(RValueKindOf(d), RVK_STRING);
  const RValue* vendor = find("video_adapter_vendorid");
  ASSERT_NE(vendor, nullptr);
  EXPECT_EQ(vendor->val, 0);
  const RValue* device = find("video_d3d11_device");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(RValueKindOf(device), RVK_PTR);
  EXPECT_EQ(device->ptr, nullptr);
  DsTables_DestroyAll();
}

// An image with the chunk's payload at 8 and its texts after the payload.
struct LangImage {
  std::vector<uint8_t> bytes;
  uint32_t payloadSize = 0;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

LangImage MakeLang(int32_t L, int32_t E, const std::vector<const char*>& texts) {
  // texts: E entry names, then per language name, region and E texts (null for none)
  LangImage img;
  const size_t words = 3 + static_cast<size_t>(E) + static_cast<size_t>(L) * (E + 2);
  img.payloadSize = static_cast<uint32_t>(4 * words);
  img.bytes.assign(8 + img.payloadSize, 0);
  Put32(img.bytes, 12, static_cast<uint32_t>(L));
  Put32(img.bytes, 16, static_cast<uint32_t>(E));
  for (size_t i = 0; i < texts.size() && i + 3 < words; ++i) {
    if (!texts[i]) continue;
    Put32(img.bytes, 8 + 4 * (3 + i), static_cast<uint32_t>(img.bytes.size()));
    img.bytes.insert(img.bytes.end(), texts[i], texts[i] + std::strlen(texts[i]) + 1);
  }
  return img;
}

TEST(SupportTest, LanguageChunkFillsTheTableOnlyWhenEverythingLiesInside) {
  const LangImage good = MakeLang(2, 2, {"hello", "bye", "English", "GB", "Hello", "Bye", "Deutsch", nullptr, "Hallo", nullptr});
  Language_LoadChunk(good.bytes.data(), static_cast<uint32_t>(good.bytes.size()), 8, good.payloadSize);
  const LanguageTable& t = Language_Table();
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(t.languageCount, 2);
  EXPECT_EQ(t.entryCount, 2);
  EXPECT_STREQ(t.entryNames[1], "bye");
  EXPECT_STREQ(t.languages[0].region, "GB");
  EXPECT_STREQ(t.languages[1].name, "Deutsch");
  EXPECT_EQ(t.languages[1].region, nullptr);
  EXPECT_STREQ(t.languages[1].texts[0], "Hallo");
  EXPECT_EQ(t.languages[1].texts[1], nullptr);

  struct Hostile {
    const char* what;
    void (*change)(LangImage&);
  } cases[] = {
      {"no languages", [](LangImage& i) { Put32(i.bytes, 12, 0); }},
      {"negative entries", [](LangImage& i) { Put32(i.bytes, 16, static_cast<uint32_t>(-1)); }},
      {"more languages than the payload holds", [](LangImage& i) { Put32(i.bytes, 12, 3); }},
      {"counts whose product overflows", [](LangImage& i) { Put32(i.bytes, 12, 0x40000000); Put32(i.bytes, 16, 0x7FFFFFFF); }},
      {"payload cut short", [](LangImage& i) { i.payloadSize -= 4; }},
      {"text offset past the image", [](LangImage& i) { Put32(i.bytes, 8 + 4 * 4, 0xFFFFFFF0); }},
      {"text without its end", [](LangImage& i) { i.bytes.back() = 'x'; }},
  };
  for (const Hostile& c : cases) {
    LangImage img = good;
    c.change(img);
    Language_LoadChunk(good.bytes.data(), static_cast<uint32_t>(good.bytes.size()), 8, good.payloadSize);
    ASSERT_EQ(Language_Table().status, 0);
    Language_LoadChunk(img.bytes.data(), static_cast<uint32_t>(img.bytes.size()), 8, img.payloadSize);
    EXPECT_EQ(Language_Table().status, -1) << c.what;
    EXPECT_EQ(Language_Table().languageCount, 0) << c.what;
    EXPECT_EQ(Language_Table().languages, nullptr) << c.what;
  }
  Language_Free();
}

}  // namespace

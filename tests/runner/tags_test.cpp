// Asset tags: adding, removing and asking by canonical text, and the queries over all assets.
#include "engine/runner/datafile/tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "tests/runner/data_bytes.h"

namespace {

const char* AssetName(int32_t type, int32_t index) {
  static std::deque<std::string> names;  // asset names live as long as their assets
  if (index == 9) return nullptr;         // an asset without a name
  names.push_back("asset" + std::to_string(type) + "_" + std::to_string(index));
  return names.back().c_str();
}

class Tags : public ::testing::Test {
 protected:
  void SetUp() override { g_TagsAssetName = AssetName; }
  void TearDown() override {
    Tags_Free();
    g_TagsAssetName = nullptr;
  }
  static std::vector<std::string> List(int32_t index, int32_t type) {
    std::vector<std::string> out;
    if (const TagList* l = Tags_GetTags(index, type))
      for (int32_t i = 0; i < l->count; ++i) out.emplace_back(l->items[i]);
    return out;
  }
};

TEST_F(Tags, AddingKeepsOneCopyAndIgnoresEmptyTexts) {
  const char* tags[] = {"red", "blue", "red"};
  EXPECT_TRUE(Tags_AddTags(1, 0, tags, 3));
  EXPECT_EQ(List(1, 0), (std::vector<std::string>{"red", "blue"}));
  std::string again = "red";  // an equal text at another address
  const char* same[] = {again.c_str()};
  EXPECT_FALSE(Tags_AddTags(1, 0, same, 1)) << "already there";
  const char* empty[] = {""};
  EXPECT_FALSE(Tags_AddTags(1, 0, empty, 1));
  EXPECT_EQ(List(1, 0).size(), 2u);
  EXPECT_FALSE(Tags_AddTags(-1, 0, tags, 1)) << "negative index";
}

TEST_F(Tags, RemovingMovesTheLastIntoThePlace) {
  const char* tags[] = {"a", "b", "c"};
  Tags_AddTags(2, 1, tags, 3);
  const char* first[] = {"a"};
  EXPECT_TRUE(Tags_RemoveTags(2, 1, first, 1));
  EXPECT_EQ(List(2, 1), (std::vector<std::string>{"c", "b"}));
  const char* unknown[] = {"zzz"};
  EXPECT_FALSE(Tags_RemoveTags(2, 1, unknown, 1));
  EXPECT_TRUE(Tags_ClearTags(2, 1));
  EXPECT_TRUE(List(2, 1).empty());
  EXPECT_NE(Tags_GetTags(2, 1), nullptr) << "a cleared list is kept";
  EXPECT_FALSE(Tags_ClearTags(3, 1));
}

TEST_F(Tags, HasTagsTable) {
  const char* tags[] = {"a", "b"};
  Tags_AddTags(5, 2, tags, 2);
  const char* seen[] = {"c"};
  Tags_AddTags(6, 2, seen, 1);  // "c" exists, but not on asset 5
  struct Case {
    std::vector<const char*> query;
    bool all;
    bool expected;
  };
  const Case cases[] = {
      {{"a", "b"}, true, true},   {{"a", "c"}, true, false},      {{"a", "never"}, true, false},
      {{"a", "never"}, false, true}, {{"never"}, false, false},  {{}, true, true},
      {{}, false, false},         {{"c"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.empty() ? "(empty)" : c.query[0]);
    EXPECT_EQ(Tags_HasTags(5, 2, c.query.data(), static_cast<int32_t>(c.query.size()), c.all), c.expected);
  }
  EXPECT_FALSE(Tags_HasTags(7, 2, tags, 1, false)) << "no list";
}

TEST_F(Tags, QueriesOverAllAssets) {
  const char* enemy[] = {"enemy"};
  const char* both[] = {"enemy", "boss"};
  Tags_AddTags(1, 3, enemy, 1);
  Tags_AddTags(2, 3, both, 2);
  Tags_AddTags(4, 5, enemy, 1);
  Tags_AddTags(9, 3, enemy, 1);  // no name
  int32_t count = 0;
  int32_t* ids = Tags_GetAssetIdsWithTags(enemy, 3, 1, &count);
  std::vector<int32_t> got(ids, ids + count);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 9}));
  MemoryManager_Free(ids);
  ids = Tags_GetAssetIdsWithTags(enemy, -1, 1, &count);
  EXPECT_EQ(count, 4);
  MemoryManager_Free(ids);

  const char** names = Tags_GetAssetsWithTags(enemy, 1, &count);
  std::vector<std::string> named(names, names + count);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"asset3_1", "asset3_2", "asset5_4"}));
  MemoryManager_Free(names);

  const char* unknown[] = {"nothing"};
  EXPECT_EQ(Tags_GetAssetIdsWithTags(unknown, -1, 1, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(Tags, ChunkWithOtherVersionLeavesNoTags) {
  databytes::Bytes f;
  f.U32(2);
  f.U32(0);
  f.U32(0);
  EXPECT_FALSE(Tags_LoadChunk(f.b.data(), f.Size(), 0, f.Size()));
  const char* any[] = {"a"};
  int32_t count = -1;
  EXPECT_EQ(Tags_GetAssetIdsWithTags(any, -1, 1, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(Tags, ChunkRecordsUseCanonicalTexts) {
  databytes::Bytes f;
  f.Zeros(4);  // offset 0 means none
  const uint32_t wolf = f.Text("wolf");
  const uint32_t copy = f.Text("wolf");  // the same text again, elsewhere in the file
  const uint32_t payload = f.Size();
  f.U32(TAGS_VERSION);
  f.U32(1);
  f.U32(wolf);
  f.U32(1);
  f.U32(f.Size() + 4);
  f.U32((6u << 24) | 3u);
  f.U32(2);
  f.U32(copy);
  f.U32(wolf);  // the same tag twice in one record
  ASSERT_TRUE(Tags_LoadChunk(f.b.data(), f.Size(), payload, f.Size() - payload));
  const char* query[] = {"wolf"};
  EXPECT_TRUE(Tags_HasTags(3, 6, query, 1, true));
  EXPECT_EQ(List(3, 6), (std::vector<std::string>{"wolf"})) << "no duplicates";
  EXPECT_TRUE(Tags_RemoveTags(3, 6, query, 1));
  EXPECT_TRUE(List(3, 6).empty());
}

}  // namespace

// Asynchronous buffer saves and loads: single files and groups written and read by the next
// request pass, their Save-Load events, group options, the checks of the built-ins and names
// too long for a path.
#include "engine/io/buffer_async.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/lib/ds_map.h"
#include "tests/io/file_roots.h"
#include "tests/lib/buffer_builtin_calls.h"

namespace {

using namespace buffercalls;
using testvalues::Make;
using testvalues::Num;
using testvalues::Raised;

class Texts {
 public:
  ~Texts() {
    for (RValue& v : made_) RValueDestroy(&v);
  }
  RValue operator()(const std::string& text) {
    RValue v = Make(RVK_UNDEFINED);
    RValueInitString(&v, text.c_str());
    made_.push_back(v);
    return v;
  }

 private:
  std::vector<RValue> made_;
};

// One Save-Load event as the handler saw async_load.
struct Event {
  int32_t subtype;
  double id, status, error;
  int32_t entries;
};

double Field(CDS_Map* map, const char* name) {
  RValue key = Make(RVK_UNDEFINED);
  RValueInitString(&key, name);
  const DsMapEntry* e = map->FindEntry(&key);
  RValueDestroy(&key);
  return e ? e->value.val : -99;
}

void Record(int32_t subtype, void* user) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  ASSERT_NE(map, nullptr);
  static_cast<std::vector<Event>*>(user)->push_back(
      {subtype, Field(map, "id"), Field(map, "status"), Field(map, "error"), map->Count()});
}

class BufferAsync : public FileRootsTest {
 protected:
  static void SetUpTestSuite() { RegisterOnce(); }
  void SetUp() override {
    FileRootsTest::SetUp();
    Buffer_FreeTable();
    BufferAsync_Reset();
  }
  void TearDown() override {
    HttpRequests_DropAll();
    BufferAsync_Reset();
    Buffer_FreeTable();
    FileRootsTest::TearDown();
  }
  int32_t Holding(const std::string& bytes) {
    const int32_t b = static_cast<int32_t>(
        Real("buffer_create", {Num(static_cast<double>(bytes.size())), Num(buffer_grow), Num(1)}));
    Buffer_Get(b)->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
    return b;
  }
  void Pass() {
    const AsyncEventDispatcher d = {Record, &events};
    HttpRequests_Process(&d);
  }
  double SaveAsync(int32_t b, const std::string& name, double offset = 0, double size = -1) {
    return Real("buffer_save_async", {Num(b), text(name), Num(offset), Num(size)});
  }
  double LoadAsync(int32_t b, const std::string& name, double offset = 0, double size = -1) {
    return Real("buffer_load_async", {Num(b), text(name), Num(offset), Num(size)});
  }
  void Begin(const std::string& name) {
    RValue r = Call("buffer_async_group_begin", {text(name)});
    RValueDestroy(&r);
  }
  double End() { return Real("buffer_async_group_end", {}); }

  Texts text;
  std::vector<Event> events;
};

TEST_F(BufferAsync, ASaveOutsideAGroupIsWrittenUnderDefaultOnTheNextPass) {
  const int32_t b = Holding("hello world");
  const double id = SaveAsync(b, "one.bin");
  ASSERT_GE(id, 0);
  Buffer_Get(b)->data[0] = 'J';  // the bytes were taken at the call
  EXPECT_FALSE(std::filesystem::exists(save + "default/one.bin"));  // nothing before the pass
  Pass();
  EXPECT_EQ(ReadFile(save + "default/one.bin"), "hello world");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(events[0].error, 0);
  EXPECT_EQ(events[0].entries, 3);
  EXPECT_EQ(HttpRequests_Count(), 0);

  // Offset and size are kept within the used part.
  ASSERT_GE(SaveAsync(b, "part.bin", 6, 100), 0);
  ASSERT_GE(SaveAsync(b, "tail.bin", 99, 2), 0);
  Pass();
  EXPECT_EQ(ReadFile(save + "default/part.bin"), "world");
  EXPECT_EQ(ReadFile(save + "default/tail.bin"), "");
}

TEST_F(BufferAsync, AGroupOfTwoSavesGivesOneEventAndTwoFilesInItsFolder) {
  const int32_t a = Holding("first"), b = Holding("second");
  Begin("alpha");
  EXPECT_EQ(SaveAsync(a, "a.bin"), -1);
  EXPECT_EQ(SaveAsync(b, "b.bin"), -1);
  EXPECT_EQ(HttpRequests_Count(), 0);
  const double id = End();
  ASSERT_GE(id, 0);
  EXPECT_EQ(BufferAsync_OpenGroup(), nullptr);
  Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(ReadFile(save + "alpha/a.bin"), "first");
  EXPECT_EQ(ReadFile(save + "alpha/b.bin"), "second");
}

// The option lets later loads read the folder; writing there stays refused.
TEST_F(BufferAsync, AFolderAddedByTheTemprlocOptionMayBeReadButNotWritten) {
  const std::string outside = root + "/outside";
  std::filesystem::create_directories(outside);
  {
    std::ofstream planted(outside + "/y.bin", std::ios::binary);
    planted << "xyz";
  }
  EXPECT_LT(Real("buffer_load", {text(outside + "/y.bin")}), 0);  // refused before the option

  EXPECT_EQ(Real("buffer_async_group_option", {text("temprloc"), text(outside)}), 0);
  const int32_t loaded = static_cast<int32_t>(Real("buffer_load", {text(outside + "/y.bin")}));
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Buffer_Get(loaded)->usedSize, 3);

  const int32_t b = Holding("abc");
  Real("buffer_save", {Num(b), text(outside + "/x.bin")});
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.bin"));
  Begin("g");
  SaveAsync(b, outside + "/z.bin");
  End();
  Pass();
  EXPECT_FALSE(std::filesystem::exists(outside + "/z.bin"));
  EXPECT_EQ(ReadFile(outside + "/y.bin"), "xyz");
}

TEST_F(BufferAsync, OptionsAreKeptAndUnknownOnesReported) {
  EXPECT_EQ(Real("buffer_async_group_option", {text("subtitle"), text("Slot 1")}), 1);
  EXPECT_STREQ(BufferAsync_Options()->subtitle, "Slot 1");
  EXPECT_EQ(Real("buffer_async_group_option", {text("ps4_titleid"), text("")}), 1);
  EXPECT_EQ(BufferAsync_Options()->ps4TitleId, nullptr);  // the empty text clears it
  EXPECT_EQ(Real("buffer_async_group_option", {text("showdialog"), Num(1)}), 1);
  EXPECT_TRUE(BufferAsync_Options()->showDialog);
  EXPECT_EQ(Real("buffer_async_group_option", {text("saveslotsize"), Num(4096)}), 0);
  EXPECT_EQ(BufferAsync_Options()->saveSlotSize, 4096);
  EXPECT_EQ(Real("buffer_async_group_option", {text("accountindex"), Num(3)}), 0);
  EXPECT_EQ(BufferAsync_Options()->accountIndex, 3);
  EXPECT_EQ(Real("buffer_async_group_option", {text("Subtitle"), Num(1)}), 0);  // case counts
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_EQ(debug.lines().back(), "unknown option Subtitle passed to F_BUFFER_Async_Group_Option\n");

  const int32_t b = Holding("x");
  Begin("grp");
  SaveAsync(b, "x.bin");
  End();
  EXPECT_EQ(BufferAsync_Options()->accountIndex, -1);  // set back by the group's end
  EXPECT_STREQ(BufferAsync_Options()->subtitle, "Slot 1");
}

TEST_F(BufferAsync, LoadsCopyIntoTheirBuffersWhichCannotBeDeletedMeanwhile) {
  WriteFile(save + "default/in.bin", "0123456789");
  const int32_t b = Holding("ab");
  const double id = LoadAsync(b, "in.bin", 1, 4);
  ASSERT_GE(id, 0);
  EXPECT_EQ(Buffer_Get(b)->userCount, 1);
  EXPECT_EQ(Raised([&] { Call("buffer_delete", {Num(b)}); }),
            "Cannot delete buffer, it's in use by 1 others");
  Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 1);
  IBuffer* buffer = Buffer_Get(b);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->userCount, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->data), static_cast<size_t>(buffer->size)),
            "a0123");  // the buffer grew to take the four bytes at 1

  // A missing file gives status 0, and the buffer can be deleted afterwards.
  LoadAsync(b, "missing.bin");
  Pass();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].status, 0);
  Call("buffer_delete", {Num(b)});
  EXPECT_EQ(Buffer_Get(b), nullptr);
}

TEST_F(BufferAsync, GroupLoadsComeFromTheGroupFolderOrTheBareName) {
  WriteFile(save + "beta/one.bin", "ONE");
  WriteFile(save + "two.bin", "TWO");
  const int32_t a = Holding(""), b = Holding("");
  Begin("beta");
  LoadAsync(a, "one.bin");
  LoadAsync(b, "two.bin");
  ASSERT_GE(End(), 0);
  Pass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(a)->data), 3), "ONE");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), 3), "TWO");
}

TEST_F(BufferAsync, ALoadGroupMixingBundleAndSaveAreaIsRefused) {
  WriteFile(program + "bundled.bin", "B");
  WriteFile(save + "mix/saved.bin", "S");
  const int32_t a = Holding("a"), b = Holding("b");
  Begin("mix");
  LoadAsync(a, "saved.bin");
  LoadAsync(b, "bundled.bin");
  EXPECT_EQ(Raised([&] { End(); }), "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_EQ(Buffer_Get(a)->userCount, 0);  // both buffers given back
  EXPECT_EQ(Buffer_Get(b)->userCount, 0);
  EXPECT_EQ(HttpRequests_Count(), 0);
  EXPECT_EQ(BufferAsync_OpenGroup(), nullptr);
  const std::vector<std::string> expected = {"LOAD: checking file bundled.bin\n",
                                             "LOAD: numFiles 2, numBundleFiles 1\n"};
  EXPECT_EQ(debug.lines(), expected);
}

struct MisuseCase {
  const char* what;
  std::function<void(BufferAsync*)> call;
  const char* message;
};

TEST_F(BufferAsync, MisuseIsReportedWithTheFixedMessages) {
  const int32_t b = Holding("b");
  EXPECT_EQ(Raised([&] { SaveAsync(42, "x"); }), "Illegal Buffer Index 42");
  EXPECT_EQ(Raised([&] { LoadAsync(42, "x"); }), "Illegal Buffer Index 42");
  EXPECT_EQ(Raised([&] { End(); }), "no matching buffer_group_begin");
  for (const char* bad : {"a b", "a\tb", "a\rb", "a\nb", "a/b", "a\\b"})
    EXPECT_EQ(Raised([&] { Begin(bad); }),
              "Group name should not contain whitespace or slash characters.")
        << bad;
  EXPECT_EQ(BufferAsync_OpenGroup(), nullptr);

  Begin("g");
  EXPECT_EQ(Raised([&] { Begin("h"); }), "only one buffer group at a time");
  EXPECT_EQ(Raised([&] { End(); }), "no content in group to save");
  EXPECT_STREQ(BufferAsync_OpenGroup(), "g");  // still open
  SaveAsync(b, "s.bin");
  EXPECT_EQ(Raised([&] { LoadAsync(b, "l.bin"); }), "mixing async save and loads in the same group");
  EXPECT_EQ(Buffer_Get(b)->userCount, 0);
  ASSERT_GE(End(), 0);

  Begin("h");
  LoadAsync(b, "l.bin");
  EXPECT_EQ(Raised([&] { SaveAsync(b, "s.bin"); }), "mixing async save and loads in the same group");

  // When the runtime goes on, the built-ins answer -1 and queue nothing.
  bool reported = false;
  RValue r = CallContinuing("buffer_save_async", {Num(b), text("s.bin"), Num(0), Num(-1)}, &reported);
  EXPECT_TRUE(reported);
  EXPECT_EQ(r.val, -1);
}

TEST_F(BufferAsync, NamesTooLongForAPathFailTheirFileWithoutOverflowing) {
  const int32_t b = Holding("data");
  const std::string longName(3000, 'n');
  const double tooLong = SaveAsync(b, longName);
  ASSERT_GE(SaveAsync(b, "fine.bin"), 0);
  Pass();
  ASSERT_EQ(events.size(), 2u);
  // Requests go in at the front of the list: the newer one is reported first.
  EXPECT_EQ(events[1].id, tooLong);
  EXPECT_EQ(events[1].status, 0);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(ReadFile(save + "default/fine.bin"), "data");

  const std::string longGroup(1100, 'g');  // its folder text cannot be formed
  Begin(longGroup);
  SaveAsync(b, "in_group.bin");
  ASSERT_GE(End(), 0);
  WriteFile(save + "in_group.bin", "old");
  Pass();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].status, 0);
  EXPECT_EQ(ReadFile(save + "in_group.bin"), "old");  // not written at the top instead

  Begin(longGroup);
  LoadAsync(b, "in_group.bin");
  ASSERT_GE(End(), 0);
  Pass();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].status, 0);
  EXPECT_EQ(Buffer_Get(b)->userCount, 0);
}

}  // namespace

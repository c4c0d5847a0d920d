// Map secure save: the machine identity and tag, round trips through a save-area file and a
// buffer, and the refusals of edited tags, short files, bad bodies and misplaced buffers.
#include "engine/io/ds_map_secure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/io/machine_identity.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "tests/io/file_roots.h"
#include "tests/lib/ds_call.h"

namespace {

using dstest::Num;

std::string Identity() {
  char* text = MachineIdentity_Get();
  std::string s = text ? text : "(null)";
  VN_FREE(text);
  return s;
}

std::string Tag() {
  char tag[DS_MAP_SECURE_KEY_LENGTH + 1];
  DsMap_SecureKey(tag);
  return tag;
}

class SecureSave : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    idFile = root + "/machine-id";
    WriteFile(idFile, "0123456789abcdef0123456789abcdef\n");
    MachineIdentity_SetSourcePath(idFile.c_str());
    DsTables_DestroyAll();
  }
  void TearDown() override {
    DsTables_DestroyAll();
    Buffer_DestroyAll();
    MachineIdentity_SetSourcePath(nullptr);
    for (RValue& v : kept) RValueDestroy(&v);
    FileRootsTest::TearDown();
  }
  RValue Str(const char* text) {
    RValue v = testvalues::Make(RVK_UNDEFINED);
    RValueSetString(&v, text);
    kept.push_back(v);
    return v;
  }
  double MapWith(const char* key, double value) {
    const double m = dstest::Real("ds_map_create", {});
    RValue r = dstest::Call("ds_map_add", {Num(m), Str(key), Num(value)});
    RValueDestroy(&r);
    return m;
  }
  double FindValue(double map, const char* key) { return dstest::Real("ds_map_find_value", {Num(map), Str(key)}); }
  std::string idFile;
  std::vector<RValue> kept;
};

TEST_F(SecureSave, IdentityIsAKeyedHashOfTheMachineId) {
  const std::string a = Identity();
  EXPECT_EQ(a.size(), 40u);
  EXPECT_EQ(a.find("0123456789abcdef"), std::string::npos) << "the raw id never shows";
  EXPECT_EQ(Identity(), a) << "stable";
  WriteFile(idFile, "fedcba9876543210fedcba9876543210\n");
  EXPECT_NE(Identity(), a);
  WriteFile(idFile, "  \n");
  EXPECT_EQ(Identity(), "NOT SUPPORTED");
  MachineIdentity_SetSourcePath((root + "/none").c_str());
  EXPECT_EQ(Identity(), "NOT SUPPORTED");
  const std::string tag = Tag();
  EXPECT_EQ(tag.size(), 80u);
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(SecureSave, FileRoundTripsOnTheSameMachineOnly) {
  const double m = MapWith("score", 12);
  EXPECT_EQ(dstest::Real("ds_map_secure_save", {Num(m), Str("saves/secure.dat")}), 0.0);
  const std::string stored = ReadFile(save + "saves/secure.dat");
  ASSERT_GT(stored.size(), 80u);
  EXPECT_EQ(stored.substr(0, 80), Tag());
  const double loaded = dstest::Real("ds_map_secure_load", {Str("saves/secure.dat")});
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, m);
  EXPECT_EQ(FindValue(loaded, "score"), 12.0);
  // Another machine: its tag differs.
  WriteFile(idFile, "ffffffffffffffffffffffffffffffff\n");
  EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("saves/secure.dat")}), -1.0);
}

TEST_F(SecureSave, EditedShortOrBadFilesLoadAsMinusOne) {
  const double empty = dstest::Real("ds_map_create", {});
  dstest::Real("ds_map_secure_save", {Num(empty), Str("e.dat")});
  const double back = dstest::Real("ds_map_secure_load", {Str("e.dat")});
  ASSERT_GE(back, 0);
  EXPECT_NE(back, empty);
  EXPECT_EQ(dstest::Real("ds_map_size", {Num(back)}), 0.0);
  const std::string good = ReadFile(save + "e.dat");
  for (size_t at : {size_t{0}, size_t{37}, size_t{79}}) {
    std::string edited = good;
    edited[at] = edited[at] == 'a' ? 'b' : 'a';
    WriteFile(save + "x.dat", edited);
    EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("x.dat")}), -1.0) << at;
  }
  WriteFile(save + "x.dat", good.substr(0, 79));
  EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("x.dat")}), -1.0);
  WriteFile(save + "x.dat", Tag() + "!!not base64!!");
  EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("x.dat")}), -1.0);
  WriteFile(save + "x.dat", Tag() + "bm90IGpzb24A");  // "not json"
  EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("x.dat")}), -1.0);
  EXPECT_EQ(dstest::Real("ds_map_secure_load", {Str("missing.dat")}), -1.0);
  // No live map: the stored text is "{ }".
  dstest::Real("ds_map_secure_save", {Num(77), Str("n.dat")});
  const double none = dstest::Real("ds_map_secure_load", {Str("n.dat")});
  ASSERT_GE(none, 0);
  EXPECT_EQ(dstest::Real("ds_map_size", {Num(none)}), 0.0);
}

TEST_F(SecureSave, BufferRoundTripAndPosition) {
  const double m = MapWith("k", 5);
  const int32_t b = Buffer_Create(16, buffer_grow, 1);
  EXPECT_EQ(dstest::Real("ds_map_secure_save_buffer", {Num(m), Num(b)}), 0.0);
  IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), 80), Tag());
  buffer->position = 1;
  EXPECT_EQ(dstest::Real("ds_map_secure_load_buffer", {Num(b)}), -1.0) << "not at the tag";
  buffer->position = 0;
  const double loaded = dstest::Real("ds_map_secure_load_buffer", {Num(b)});
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(FindValue(loaded, "k"), 5.0);
  EXPECT_EQ(dstest::Real("ds_map_secure_load_buffer", {Num(999)}), -1.0) << "no buffer, no error";
  const int32_t small = Buffer_Create(40, buffer_fixed, 1);
  EXPECT_LT(dstest::Real("ds_map_secure_save_buffer", {Num(m), Num(small)}), 0.0);
}

}  // namespace

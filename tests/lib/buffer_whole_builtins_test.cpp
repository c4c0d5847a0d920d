// Buffer built-ins over whole ranges: what they answer, the buffers they make and the reports
// of their misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "tests/io/file_roots.h"
#include "tests/lib/buffer_builtin_calls.h"

namespace {

using namespace buffercalls;
using testvalues::Make;
using testvalues::Num;
using testvalues::Raised;

// String arguments that live until the end of the test.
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

std::string TextOf(RValue r) {
  std::string s = RValueKindOf(&r) == RVK_STRING && r.pRefString && r.pRefString->text
                      ? r.pRefString->text
                      : "<no text>";
  RValueDestroy(&r);
  return s;
}

class BufferWholeBuiltins : public FileRootsTest {
 protected:
  static void SetUpTestSuite() { RegisterOnce(); }
  void SetUp() override {
    FileRootsTest::SetUp();
    Buffer_FreeTable();
  }
  void TearDown() override {
    Buffer_FreeTable();
    FileRootsTest::TearDown();
  }
  // A buffer through buffer_create with the text written at 0.
  int32_t Holding(const std::string& bytes, int32_t type, int32_t alignment = 1) {
    const int32_t b = static_cast<int32_t>(
        Real("buffer_create", {Num(static_cast<double>(bytes.size())), Num(type), Num(alignment)}));
    IBuffer* buffer = Buffer_Get(b);
    buffer->WriteArray(buffer_u8, reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int32_t>(bytes.size()));
    return b;
  }
  static std::string Bytes(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    if (!b) return "<no buffer>";
    return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
  }
  Texts text;
};

TEST_F(BufferWholeBuiltins, SaveAnswersZeroAndLoadMakesABufferSizedToTheFile) {
  const int32_t b = Holding("payload", buffer_fixed);
  EXPECT_EQ(Real("buffer_save", {Num(b), text("out.bin")}), 0);  // written, still 0
  EXPECT_EQ(ReadFile(save + "out.bin"), "payload");
  RValue r = Call("buffer_save_ext", {Num(b), text("ext.bin"), Num(3), Num(2)});
  EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
  EXPECT_EQ(ReadFile(save + "ext.bin"), "lo");

  const int32_t loaded = static_cast<int32_t>(Real("buffer_load", {text("out.bin")}));
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Bytes(loaded), "payload");
  EXPECT_EQ(Buffer_Get(loaded)->type, buffer_grow);
  EXPECT_EQ(Buffer_Get(loaded)->position, 0);

  Call("buffer_load_ext", {Num(loaded), text("ext.bin"), Num(5)});
  EXPECT_EQ(Bytes(loaded), "paylolo");
  Call("buffer_load_partial", {Num(loaded), text("out.bin"), Num(1), Num(2), Num(0)});
  EXPECT_EQ(Bytes(loaded), "ayylolo");

  int32_t slots = 0;
  const int32_t before = Buffer_CountInUse(nullptr, &slots);
  EXPECT_EQ(Real("buffer_load", {text("missing.bin")}), -1);  // no error raised
  EXPECT_EQ(Buffer_CountInUse(nullptr, &slots), before);
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_EQ(debug.lines().back(), "ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n");
}

// A buffer whose bytes a sound reads in place is neither reloaded nor decoded into.
TEST_F(BufferWholeBuiltins, LoadsAndDecodesIntoABufferInUseAreRefused) {
  const int32_t source = Holding("payload", buffer_fixed);
  Real("buffer_save", {Num(source), text("in.bin")});
  const int32_t b = Holding("abcdefg", buffer_fixed);
  Buffer_Get(b)->userCount = 1;
  struct Case {
    const char* name;
    std::vector<RValue> args;
  };
  const Case cases[] = {
      {"buffer_load_ext", {Num(b), text("in.bin"), Num(0)}},
      {"buffer_load_partial", {Num(b), text("in.bin"), Num(0), Num(3), Num(0)}},
      {"buffer_base64_decode_ext", {Num(b), text("eHl6"), Num(0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Raised([&] { Call(c.name, c.args); }), std::string(c.name) + ": buffer is in use by 1 others");
    EXPECT_EQ(Bytes(b), "abcdefg") << c.name;
  }
  Buffer_Get(b)->userCount = 0;
  Call("buffer_load_partial", {Num(b), text("in.bin"), Num(0), Num(3), Num(0)});
  EXPECT_EQ(Bytes(b), "paydefg");
}

TEST_F(BufferWholeBuiltins, DigestsAndBase64OfRanges) {
  const int32_t b = Holding("abcd", buffer_wrap);
  EXPECT_EQ(TextOf(Call("buffer_md5", {Num(b), Num(2), Num(6)})), "6f92a4db06ae93387eedb3c8e67f0c3b");
  EXPECT_EQ(TextOf(Call("buffer_sha1", {Num(b), Num(0), Num(-1)})),
            "81fe8bfe87576c3ecb22426f8e57847382917acf");
  EXPECT_EQ(Real("buffer_crc32", {Num(b), Num(0), Num(-1)}), 310194926.0);
  EXPECT_EQ(TextOf(Call("buffer_base64_encode", {Num(b), Num(1), Num(2)})), "YmM=");

  const int32_t decoded = static_cast<int32_t>(Real("buffer_base64_decode", {text("Zm9vYmFy")}));
  ASSERT_GE(decoded, 0);
  EXPECT_EQ(Bytes(decoded), "foobar");
  Call("buffer_base64_decode_ext", {Num(decoded), text("YmF6"), Num(3)});
  EXPECT_EQ(Bytes(decoded), "foobaz");

  int32_t slots = 0;
  const int32_t before = Buffer_CountInUse(nullptr, &slots);
  EXPECT_EQ(Real("buffer_base64_decode", {text("")}), -1);  // no buffer left behind
  EXPECT_EQ(Buffer_CountInUse(nullptr, &slots), before);
}

TEST_F(BufferWholeBuiltins, DecompressingACompressedBufferGivesItsBytesWithTypeAndAlignment) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>('a' + i % 7);
  for (int32_t type : {buffer_fixed, buffer_grow, buffer_fast}) {
    const int32_t b = Holding(data, type, 8);
    const int32_t packed = static_cast<int32_t>(Real("buffer_compress", {Num(b), Num(0), Num(-1)}));
    ASSERT_GE(packed, 0) << type;
    EXPECT_LT(Buffer_Get(packed)->usedSize, static_cast<int32_t>(data.size()));
    const int32_t back = static_cast<int32_t>(Real("buffer_decompress", {Num(packed)}));
    ASSERT_GE(back, 0) << type;
    IBuffer* out = Buffer_Get(back);
    EXPECT_EQ(Bytes(back), data) << type;
    EXPECT_EQ(out->type, type);
    EXPECT_EQ(out->alignment, 8);
    EXPECT_EQ(out->usedSize, static_cast<int32_t>(data.size()));
  }

  const int32_t empty = static_cast<int32_t>(Real("buffer_create", {Num(8), Num(buffer_fixed), Num(1)}));
  EXPECT_EQ(Real("buffer_compress", {Num(empty), Num(0), Num(-1)}), -1);  // nothing used
  const int32_t junk = Holding("not zlib at all", buffer_grow);
  EXPECT_EQ(Real("buffer_decompress", {Num(junk)}), -1);
  EXPECT_EQ(debug.lines().back(), "inflate failed with error:-3 incorrect header check\n");
}

struct MisuseRow {
  const char* name;
  int argc;
  const char* message;
};

TEST_F(BufferWholeBuiltins, AnInvalidBufferIsReportedAndGivesTheInitialResult) {
  const MisuseRow rows[] = {
      {"buffer_save", 2, "Illegal Buffer Index 42"},
      {"buffer_save_ext", 4, "Illegal Buffer Index 42"},
      {"buffer_load_ext", 3, "Illegal Buffer Index 42"},
      {"buffer_load_partial", 5, "Illegal Buffer Index 42"},
      {"buffer_md5", 3, "Illegal Buffer Index 42"},
      {"buffer_sha1", 3, "Illegal Buffer Index 42"},
      {"buffer_crc32", 3, "Illegal Buffer Index 42"},
      {"buffer_base64_encode", 3, "Illegal Buffer Index 42"},
      {"buffer_base64_decode_ext", 3, "Illegal Buffer Index 42"},
      {"buffer_compress", 3, "Error in buffer_compress(): Illegal Buffer Index"},
      {"buffer_decompress", 1, "Error in buffer_decompress(): Illegal Buffer Index"},
  };
  for (const MisuseRow& row : rows) {
    std::vector<RValue> args = {Num(42)};
    for (int i = 1; i < row.argc; ++i) args.push_back(i == 1 ? text("f.bin") : Num(0));
    EXPECT_EQ(Raised([&] { RValue r = Call(row.name, args); RValueDestroy(&r); }), row.message)
        << row.name;
    bool reported = false;
    RValue r = CallContinuing(row.name, args, &reported);
    EXPECT_TRUE(reported) << row.name;
    const bool minusOne = std::string(row.name) == "buffer_compress" ||
                          std::string(row.name) == "buffer_decompress";
    if (minusOne) {
      EXPECT_EQ(r.val, -1) << row.name;
    } else if (std::string(row.name) == "buffer_save") {
      EXPECT_EQ(r.val, 0);
    } else {
      EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED) << row.name;
    }
    RValueDestroy(&r);
  }
}

}  // namespace

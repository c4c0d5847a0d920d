// Buffer built-ins: registration order, the exact texts of their argument errors and what they
// answer when the runtime goes on, and their main paths through the table.
#include "engine/lib/buffer_builtins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "tests/lib/buffer_builtin_calls.h"

namespace {

using namespace buffercalls;
using testvalues::I32;
using testvalues::I64;
using testvalues::Make;
using testvalues::Num;
using testvalues::Raised;

struct Registered {
  const char* name;
  int32_t count;
};

// Table order: all 41 entries.
const Registered kRegistered[] = {
    {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2},
    {"buffer_poke", 4}, {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2},
    {"buffer_save_ext", 4}, {"buffer_load", 1}, {"buffer_load_ext", 3}, {"buffer_load_partial", 5},
    {"buffer_save_async", 4}, {"buffer_load_async", 4}, {"buffer_async_group_begin", 1},
    {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2}, {"buffer_copy", 5},
    {"buffer_exists", 1}, {"buffer_get_type", 1}, {"buffer_get_alignment", 1}, {"buffer_fill", 5},
    {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2}, {"buffer_md5", 3},
    {"buffer_sha1", 3}, {"buffer_crc32", 3}, {"buffer_base64_encode", 3},
    {"buffer_base64_decode", 1}, {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1},
    {"buffer_get_address", 1}, {"buffer_get_surface", 3}, {"buffer_set_surface", 3},
    {"buffer_set_used_size", 2}, {"buffer_create_from_vertex_buffer", 3},
    {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5},
    {"buffer_compress", 3}, {"buffer_decompress", 1},
};

TEST_F(BufferBuiltins, RegisteredInTableOrderWithTheirCounts) {
  const int32_t first = RegisterOnce();
  const int32_t n = static_cast<int32_t>(sizeof kRegistered / sizeof kRegistered[0]);
  ASSERT_EQ(n, 41);
  ASSERT_GE(Function_Count(), first + n);
  for (int32_t i = 0; i < n; ++i) {
    const BuiltinFunctionEntry* e = Function_GetEntry(first + i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, kRegistered[i].name) << "position " << i;
    EXPECT_EQ(e->argumentCount, kRegistered[i].count) << kRegistered[i].name;
  }
}

// What a call answers when the runtime goes on after its report.
enum class After { Undefined, Real, NullPointer };

struct ErrorRow {
  const char* name;
  std::vector<double> args;
  const char* message;
  After after;
  double value;  // for After::Real
};

// Buffer 0 is a 16-byte fixed buffer and buffer 1 an 8-byte grow buffer; 99 names none.
const ErrorRow kErrors[] = {
    {"buffer_create", {-1, 1, 1}, "buffer_create: Illegal size -1", After::Real, -1},
    {"buffer_create", {16, 0, 0}, "buffer_create: Illegal alignment size 0", After::Real, -1},
    {"buffer_create", {16, 0, -4}, "buffer_create: Illegal alignment size -4", After::Real, -1},
    {"buffer_create", {16, 0, 1025}, "buffer_create: Illegal alignment size 1025", After::Real, -1},
    {"buffer_create", {-1, 1, 0}, "buffer_create: Illegal size -1", After::Real, -1},  // size first
    {"buffer_create", {16, 7, 1},
     "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
     "buffer_vbuffer",
     After::Real, -1},
    {"buffer_create", {2147483647, 1, 1}, "buffer_create: Illegal size 2147483647", After::Real, -1},
    {"buffer_create", {2147482624, 1, 1024}, "buffer_create: Illegal size 2147482624", After::Real, -1},
    {"buffer_create", {4294967295.0, 1, 1}, "buffer_create: Illegal size -1", After::Real, -1},
    {"buffer_write", {99, 1, 5}, "Illegal Buffer Index 99", After::Real, -1},
    {"buffer_write", {-1, 1, 5}, "Illegal Buffer Index -1", After::Real, -1},
    {"buffer_read", {99, 1}, "Illegal Buffer Index 99", After::Real, 0},
    {"buffer_poke", {99, 0, 1, 1}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_peek", {99, 0, 1}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_seek", {99, 0, 0}, "Illegal Buffer Index 99", After::Real, -1},
    {"buffer_copy", {99, 0, 4, 1, 0}, "Illegal Source Buffer Index 99", After::Real, 0},
    {"buffer_copy", {0, 0, 4, 99, 0}, "Illegal Destination Buffer Index 99", After::Real, 0},
    {"buffer_copy", {0, 0, 4, 0, 8}, "Source and Destination buffers can't be the same", After::Real,
     0},
    {"buffer_fill", {99, 0, 1, 0, 4}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_get_size", {99}, "Illegal Buffer Index 99", After::Real, -1},
    {"buffer_tell", {99}, "Illegal Buffer Index 99", After::Real, -1},
    {"buffer_resize", {99, 4}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_resize", {0, -1}, "buffer_resize: Illegal size -1", After::Undefined, 0},
    {"buffer_resize", {0, 1e10}, "buffer_resize: Illegal size 10000000000", After::Undefined, 0},
    {"buffer_resize", {0, 2147483647}, "buffer_resize: Illegal size 2147483647", After::Undefined, 0},
    {"buffer_get_address", {99}, "Illegal Buffer Index 99", After::NullPointer, 0},
    {"buffer_get_surface", {99, 0, 0}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_get_surface", {0, 3, 0}, "surface does not exist 3", After::Undefined, 0},
    {"buffer_set_surface", {0, -1, 0}, "surface does not exist -1", After::Undefined, 0},
    {"buffer_set_used_size", {99, 1}, "Illegal Buffer Index 99", After::Undefined, 0},
    {"buffer_set_used_size", {0, -1}, "Illegal size passed to buffer_set_used_size -1",
     After::Undefined, 0},
    {"buffer_write", {0, 1}, "buffer_write() - wrong number of arguments", After::Real, -1},
    {"buffer_read", {0}, "buffer_read() - wrong number of arguments", After::Real, 0},
    {"buffer_create_from_vertex_buffer", {0, 1, 1},
     "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.", After::Real, -1},
    {"buffer_create_from_vertex_buffer_ext", {0, 1, 1, 0, 1},
     "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.", After::Real, -1},
    {"buffer_copy_from_vertex_buffer", {0, 0, 1, 1, 0},
     "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", After::Undefined, 0},
};

std::vector<RValue> Nums(const std::vector<double>& values) {
  std::vector<RValue> args;
  for (double v : values) args.push_back(Num(v));
  return args;
}

TEST_F(BufferBuiltins, ArgumentErrorsGiveTheirTextsAndTheInitialResult) {
  ASSERT_EQ(Create(16, buffer_fixed, 1), 0);
  ASSERT_EQ(Create(8, buffer_grow, 1), 1);
  for (const ErrorRow& row : kErrors) {
    const std::string label = std::string(row.name) + " row " + row.message;
    EXPECT_EQ(Raised([&] {
                RValue r = Call(row.name, Nums(row.args));
                RValueDestroy(&r);
              }),
              row.message)
        << label;
    bool reported = false;
    RValue r = CallContinuing(row.name, Nums(row.args), &reported);
    EXPECT_TRUE(reported) << label;
    switch (row.after) {
      case After::Undefined:
        EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED) << label;
        break;
      case After::Real:
        EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << label;
        EXPECT_EQ(r.val, row.value) << label;
        break;
      case After::NullPointer:
        EXPECT_EQ(RValueKindOf(&r), RVK_PTR) << label;
        EXPECT_EQ(r.ptr, nullptr) << label;
        break;
    }
    RValueDestroy(&r);
  }
  // None of the refused calls made or changed a buffer.
  int32_t last = 0, capacity = 0;
  EXPECT_EQ(Buffer_CountInUse(&last, &capacity), 2);
  EXPECT_EQ(Buffer_Get(0)->size, 16);
  EXPECT_EQ(Buffer_Get(0)->usedSize, 0);
  EXPECT_EQ(Buffer_Get(0)->position, 0);
  EXPECT_EQ(Buffer_Get(1)->size, 8);
}

TEST_F(BufferBuiltins, CreateGivesTheLowestFreeIndexAndAcceptsAnEmptyGrowBuffer) {
  EXPECT_EQ(Create(0, buffer_grow, 1), 0);
  EXPECT_EQ(Buffer_Get(0)->size, 0);
  EXPECT_EQ(Real("buffer_write", {Num(0), Num(buffer_u32), Num(7)}), 0);
  EXPECT_EQ(Buffer_Get(0)->size, 4);
  RValue r = Call("buffer_delete", {Num(0)});
  EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
  EXPECT_EQ(Create(4, buffer_fixed, 1), 0);
  EXPECT_EQ(Create(4, buffer_fixed, 1), 1);
}

TEST_F(BufferBuiltins, DeleteIgnoresAnInvalidBufferAndRefusesOneInUse) {
  const int32_t b = Create(4, buffer_fixed, 1);
  EXPECT_EQ(Raised([] { Call("buffer_delete", {Num(42)}); }), "");
  Buffer_Get(b)->userCount = 1;  // a pending asynchronous load
  EXPECT_EQ(Raised([&] { Call("buffer_delete", {Num(b)}); }),
            "Cannot delete buffer, it's in use by 1 others");
  EXPECT_NE(Buffer_Get(b), nullptr);
  Buffer_Get(b)->userCount = 0;
  Call("buffer_delete", {Num(b)});
  EXPECT_EQ(Buffer_Get(b), nullptr);
  EXPECT_EQ(Raised([&] { Call("buffer_delete", {Num(b)}); }), "");  // twice is harmless
}

// A buffer with users keeps its block: no resize, no copy into it, no write or fill that would
// grow it; what stays inside a buffer's bytes still goes through.
TEST_F(BufferBuiltins, ABufferInUseIsNeitherResizedNorGrownNorCopiedInto) {
  const int32_t grow = Create(4, buffer_grow, 1);
  const int32_t fixed = Create(4, buffer_fixed, 1);
  const int32_t other = Create(4, buffer_fixed, 1);
  Buffer_Get(grow)->userCount = 2;
  Buffer_Get(fixed)->userCount = 1;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* raised;  // "" when it goes through
  };
  const Case cases[] = {
      {"buffer_resize", {Num(fixed), Num(64)}, "buffer_resize: buffer is in use by 1 others"},
      {"buffer_resize", {Num(grow), Num(2)}, "buffer_resize: buffer is in use by 2 others"},
      {"buffer_copy", {Num(other), Num(0), Num(4), Num(fixed), Num(0)}, "buffer_copy: buffer is in use by 1 others"},
      {"buffer_fill", {Num(grow), Num(0), Num(buffer_u8), Num(1), Num(8)}, "buffer_fill: buffer is in use by 2 others"},
      {"buffer_fill", {Num(grow), Num(0), Num(buffer_u8), Num(1), Num(4)}, ""},
      {"buffer_write", {Num(grow), Num(buffer_u32), Num(7)}, ""},  // 0..3: inside
      {"buffer_write", {Num(grow), Num(buffer_u8), Num(7)}, "buffer_write: buffer is in use by 2 others"},
      {"buffer_write", {Num(fixed), Num(buffer_u32), Num(7)}, ""},  // a fixed buffer never grows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Raised([&] { Call(c.name, c.args); }), c.raised) << c.name;
  }
  EXPECT_EQ(Buffer_Get(grow)->size, 4);
  EXPECT_EQ(Buffer_Get(fixed)->size, 4);
  Buffer_Get(grow)->userCount = 0;
  Call("buffer_write", {Num(grow), Num(buffer_u8), Num(7)});
  EXPECT_GT(Buffer_Get(grow)->size, 4);
}

// Each value written through buffer_write comes back through buffer_read as its type reads it.
TEST_F(BufferBuiltins, WriteThenReadEachKindOfValue) {
  testvalues::Values values;
  struct Row {
    int32_t type;
    RValue value;
    uint32_t kind;  // what buffer_read gives back
    double number;
    const char* text;
  };
  const Row rows[] = {
      {buffer_u8, Num(200), RVK_INT32, 200, nullptr},
      {buffer_s8, Num(-3), RVK_INT32, -3, nullptr},
      {buffer_s16, Num(-300), RVK_INT32, -300, nullptr},
      {buffer_u32, Num(4294967295.0), RVK_INT64, 4294967295.0, nullptr},
      {buffer_bool, testvalues::Bool(1), RVK_INT32, 1, nullptr},
      {buffer_f32, Num(0.5), RVK_NUMBER, 0.5, nullptr},
      {buffer_f64, Num(0.1), RVK_NUMBER, 0.1, nullptr},
      {buffer_f16, Num(1.0), RVK_NUMBER, 1.0, nullptr},
      {buffer_u64, I64(1234567890123), RVK_INT64, 1234567890123.0, nullptr},
      {buffer_string, values.Str("ab"), RVK_STRING, 0, "ab"},
  };
  for (const Row& row : rows) {
    const int32_t b = Create(0, buffer_grow, 1);
    EXPECT_EQ(Real("buffer_write", {Num(b), Num(row.type), row.value}), 0) << row.type;
    EXPECT_EQ(Real("buffer_seek", {Num(b), Num(0), Num(0)}), 0);
    RValue r = Call("buffer_read", {Num(b), Num(row.type)});
    ASSERT_EQ(RValueKindOf(&r), row.kind) << row.type;
    if (row.kind == RVK_STRING) {
      EXPECT_STREQ(r.pRefString->text, row.text);
    } else if (row.kind == RVK_INT32) {
      EXPECT_EQ(r.v32, row.number) << row.type;
    } else if (row.kind == RVK_INT64) {
      EXPECT_EQ(static_cast<double>(r.v64), row.number) << row.type;
    } else {
      EXPECT_EQ(r.val, row.number) << row.type;
    }
    RValueDestroy(&r);
    Call("buffer_delete", {Num(b)});
  }
  // The text type writes no terminator: 2 bytes, where the string type wrote 3.
  const int32_t b = Create(0, buffer_grow, 1);
  Real("buffer_write", {Num(b), Num(buffer_text), values.Str("ab")});
  EXPECT_EQ(Real("buffer_tell", {Num(b)}), 2);
  EXPECT_EQ(Real("buffer_write", {Num(b), Num(0), Num(1)}), -1);  // a type outside 1..13
  EXPECT_EQ(Real("buffer_write", {Num(b), Num(14), Num(1)}), -1);
}

TEST_F(BufferBuiltins, WriteResultCodesPassThrough) {
  const int32_t fixed = Create(2, buffer_fixed, 1);
  const int32_t fast = Create(2, buffer_fast, 1);
  EXPECT_EQ(Real("buffer_write", {Num(fixed), Num(buffer_u32), Num(1)}), -2);
  EXPECT_EQ(Real("buffer_write", {Num(fast), Num(buffer_u16), Num(1)}), -4);
  EXPECT_EQ(Real("buffer_write", {Num(fast), Num(buffer_u8), Num(1)}), 0);
}

TEST_F(BufferBuiltins, ReadingPastTheEndIsReportedAndAnswersZero) {
  const int32_t b = Create(2, buffer_fixed, 1);
  Real("buffer_seek", {Num(b), Num(0), Num(2)});
  EXPECT_EQ(Raised([&] { Call("buffer_read", {Num(b), Num(buffer_u8)}); }),
            "Attempting to read from outside the buffer, returning 0");
  bool reported = false;
  RValue r = CallContinuing("buffer_read", {Num(b), Num(buffer_u16)}, &reported);
  EXPECT_TRUE(reported);
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER);
  EXPECT_EQ(r.val, 0.0);  // not the -3 the buffer left

  // A type outside 1..13 answers 0 without a report; so does a fast buffer at its end.
  Real("buffer_seek", {Num(b), Num(0), Num(0)});
  EXPECT_EQ(Raised([&] { EXPECT_EQ(Real("buffer_read", {Num(b), Num(20)}), 0); }), "");
  const int32_t fast = Create(1, buffer_fast, 1);
  Real("buffer_seek", {Num(fast), Num(0), Num(1)});
  EXPECT_EQ(Raised([&] { EXPECT_EQ(Real("buffer_read", {Num(fast), Num(buffer_u8)}), 0); }), "");
}

TEST_F(BufferBuiltins, PeekOutOfRangeStaysUndefinedExceptOnAFastBuffer) {
  const int32_t b = Create(4, buffer_fixed, 1);
  const int32_t fast = Create(4, buffer_fast, 1);
  Call("buffer_poke", {Num(b), Num(2), Num(buffer_u16), Num(0x1234)});
  EXPECT_EQ(Buffer_Get(b)->usedSize, 4);
  EXPECT_EQ(Buffer_Get(b)->position, 0);
  RValue r = Call("buffer_peek", {Num(b), Num(2), Num(buffer_u16)});
  EXPECT_EQ(RValueKindOf(&r), RVK_INT32);
  EXPECT_EQ(r.v32, 0x1234);
  for (double offset : {3.0, -1.0, 100.0}) {
    r = Call("buffer_peek", {Num(b), Num(offset), Num(buffer_u16)});
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED) << offset;
  }
  r = Call("buffer_peek", {Num(fast), Num(100), Num(buffer_u8)});
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER);
  EXPECT_EQ(r.val, 0.0);
  Call("buffer_poke", {Num(fast), Num(1), Num(buffer_u8), Num(77)});
  EXPECT_EQ(Real("buffer_peek", {Num(fast), Num(1), Num(buffer_u8)}), 77);
}

TEST_F(BufferBuiltins, SeekTellAndSizeAnswerThePosition) {
  const int32_t b = Create(10, buffer_fixed, 1);
  struct Row {
    int origin, offset;
    double position;
  };
  const Row rows[] = {{2, 0, 10}, {2, 100, 0}, {0, -5, 0}, {0, 3, 3},
                      {1, 4, 7},   {1, -100, 0}, {5, 9, 0}};  // origin 5 changes nothing
  for (const Row& row : rows) {
    EXPECT_EQ(Real("buffer_seek", {Num(b), Num(row.origin), Num(row.offset)}), row.position)
        << row.origin << " " << row.offset;
    EXPECT_EQ(Real("buffer_tell", {Num(b)}), row.position);
  }
  EXPECT_EQ(Real("buffer_get_size", {Num(b)}), 10);
}

// The value at every multiple of the alignment, zero bytes between.
TEST_F(BufferBuiltins, FillPutsTheValueOnTheAlignmentGrid) {
  struct Row {
    int32_t alignment;
    std::vector<uint8_t> bytes;
  };
  const Row rows[] = {
      {1, {7, 0, 0, 0, 7, 0, 0, 0, 0, 0}},
      {8, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    const int32_t b = Create(10, buffer_fixed, row.alignment);
    std::memset(Buffer_Get(b)->data, 0xFF, 10);
    RValue r = Call("buffer_fill", {Num(b), Num(0), Num(buffer_u32), Num(7), Num(-1)});
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
    EXPECT_EQ(std::vector<uint8_t>(Buffer_Get(b)->data, Buffer_Get(b)->data + 10), row.bytes)
        << row.alignment;
    EXPECT_EQ(Buffer_Get(b)->usedSize, 10);
    EXPECT_EQ(Buffer_Get(b)->position, 0);
  }
}

TEST_F(BufferBuiltins, UsedSizeIsRaisedUpToTheSizeAndNeverLowered) {
  const int32_t b = Create(16, buffer_fixed, 1);
  for (int i = 0; i < 10; ++i) Real("buffer_write", {Num(b), Num(buffer_u8), Num(i)});
  struct Row {
    double set, used;
  };
  for (const Row& row : {Row{0, 10}, Row{12, 12}, Row{11, 12}, Row{100, 16}}) {
    Call("buffer_set_used_size", {Num(b), Num(row.set)});
    EXPECT_EQ(Buffer_Get(b)->usedSize, row.used) << row.set;
  }
}

// buffer_exists, buffer_get_type and buffer_get_alignment read only numbers, texts, int32,
// int64, bools and refs as an index, and never report.
TEST_F(BufferBuiltins, ExistsAndTheTwoGettersNeverReport) {
  testvalues::Values values;
  for (int i = 0; i < 3; ++i) Create(8, i, 1 << i);
  struct Row {
    RValue arg;
    bool exists;
    double type, alignment;
  };
  const Row rows[] = {
      {Num(2), true, buffer_wrap, 4},
      {values.Str("2"), true, buffer_wrap, 4},
      {I32(1), true, buffer_grow, 2},
      {I64(0), true, buffer_fixed, 1},
      {testvalues::Bool(1), true, buffer_grow, 2},
      {testvalues::Ref(2), true, buffer_wrap, 4},
      {Num(3), false, -1, -1},
      {Num(-1), false, -1, -1},
      {values.Str("abc"), false, -1, -1},
      {values.Str(""), false, -1, -1},
      {Make(RVK_UNDEFINED), false, -1, -1},
      {Make(RVK_UNSET), false, -1, -1},
      {testvalues::Ptr(nullptr), false, -1, -1},
      {values.Array({Num(0)}), false, -1, -1},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const Row& row = rows[i];
    g_ErrorOccurred = false;
    EXPECT_EQ(Raised([&] {
                RValue r = Call("buffer_exists", {row.arg});
                EXPECT_EQ(RValueKindOf(&r), RVK_BOOL) << i;
                EXPECT_EQ(r.val != 0, row.exists) << i;
                EXPECT_EQ(Real("buffer_get_type", {row.arg}), row.type) << i;
                EXPECT_EQ(Real("buffer_get_alignment", {row.arg}), row.alignment) << i;
              }),
              "")
        << i;
    EXPECT_FALSE(g_ErrorOccurred) << i;  // the quiet read leaves no error behind
  }
  // A deleted buffer no longer exists.
  Call("buffer_delete", {Num(2)});
  RValue r = Call("buffer_exists", {Num(2)});
  EXPECT_EQ(r.val, 0.0);
}

TEST_F(BufferBuiltins, CopyMovesTheUsedBytesBetweenTwoBuffers) {
  const int32_t src = Create(8, buffer_fixed, 1);
  const int32_t dst = Create(16, buffer_fixed, 1);
  for (int i = 1; i <= 6; ++i) Real("buffer_write", {Num(src), Num(buffer_u8), Num(i)});
  EXPECT_EQ(Real("buffer_copy", {Num(src), Num(1), Num(4), Num(dst), Num(8)}), 0);
  const uint8_t* d = Buffer_Get(dst)->data;
  EXPECT_EQ(std::vector<uint8_t>(d + 8, d + 12), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(Buffer_Get(dst)->usedSize, 12);
  EXPECT_EQ(Buffer_Get(dst)->position, 0);
}

TEST_F(BufferBuiltins, ResizeKeepsTheBytesAndRefusedSizesChangeNothing) {
  const int32_t b = Create(4, buffer_fixed, 1);
  Real("buffer_write", {Num(b), Num(buffer_u32), Num(0x01020304)});
  Call("buffer_resize", {Num(b), Num(12)});
  IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(buffer->size, 12);
  EXPECT_EQ(buffer->data[0], 4);
  EXPECT_EQ(buffer->data[3], 1);
  EXPECT_EQ(buffer->data[11], 0);
  Call("buffer_resize", {Num(b), Num(2)});
  EXPECT_EQ(buffer->size, 2);
  EXPECT_EQ(buffer->usedSize, 2);
  EXPECT_EQ(buffer->position, 0);  // it was past the new end
  // Sizes no buffer can have (before the cut to 32 bits: 2^32 + 8 is not 8).
  for (double size : {-1.0, -2147483648.0, 4294967296.0 + 8, 1e300}) {
    bool reported = false;
    RValue r = CallContinuing("buffer_resize", {Num(b), Num(size)}, &reported);
    EXPECT_TRUE(reported) << size;
    EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);
    EXPECT_EQ(buffer->size, 2) << size;
    EXPECT_EQ(buffer->data[0], 4) << size;
  }
  Call("buffer_resize", {Num(b), Num(0)});
  EXPECT_EQ(buffer->size, 0);
}

TEST_F(BufferBuiltins, SizeofGivesEachTypesSize) {
  const double sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
  for (int type = 0; type <= 14; ++type)
    EXPECT_EQ(Real("buffer_sizeof", {Num(type)}), sizes[type]) << type;
  EXPECT_EQ(Real("buffer_sizeof", {Num(-1)}), 0);
}

// The address is the buffer's own bytes, and the value does not own them.
TEST_F(BufferBuiltins, GetAddressIsTheBuffersDataAndOwnsNothing) {
  const int32_t b = Create(8, buffer_fixed, 8);
  RValue r = Call("buffer_get_address", {Num(b)});
  ASSERT_EQ(RValueKindOf(&r), RVK_PTR);
  EXPECT_EQ(r.ptr, Buffer_Get(b)->data);
  EXPECT_EQ(r.flags & RVF_OWNS_POINTEE, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.ptr) % 8, 0u);
  static_cast<uint8_t*>(r.ptr)[5] = 99;  // as an extension writes through it
  RValue peeked = Call("buffer_peek", {Num(b), Num(5), Num(buffer_u8)});
  EXPECT_EQ(RValueKindOf(&peeked), RVK_INT32);
  EXPECT_EQ(peeked.v32, 99);
}

}  // namespace

// Function_Math registration: the entries, their order and counts, and calls through the table.
#include "engine/lib/function_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/lib/math_builtins.h"
#include "engine/lib/random_builtins.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

struct Expected {
  const char* name;
  int32_t count;
};

// The registered entries in table order.
const Expected kExpected[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1},
    {"is_undefined", 1}, {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_struct", 1},
    {"is_callable", 1}, {"kxAsm", 1}, {"method", 2}, {"method_get_index", 1},
    {"method_get_self", 1}, {"method_call", -1}, {"is_method", 1}, {"is_nan", 1},
    {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1}, {"is_instanceof", 2},
    {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
    {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3},
    {"array_get_2D", 2}, {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3},
    {"array_equals", 2}, {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2},
    {"array_push", -1}, {"array_pop", 1}, {"array_insert", -1}, {"array_delete", 3},
    {"array_sort", 2}, {"array_shuffle", -1}, {"array_shuffle_ext", -1}, {"array_first", 1},
    {"array_last", 1}, {"array_create_ext", 2}, {"array_find_index", -1}, {"array_get_index", -1},
    {"array_contains", -1}, {"array_contains_ext", -1}, {"array_any", -1}, {"array_all", -1},
    {"array_foreach", -1}, {"array_reduce", -1}, {"array_filter", -1}, {"array_filter_ext", -1},
    {"array_map", -1}, {"array_map_ext", -1}, {"array_copy_while", -1}, {"array_unique", -1},
    {"array_unique_ext", -1}, {"array_reverse", -1}, {"array_reverse_ext", -1},
    {"array_concat", -1}, {"array_union", -1}, {"array_intersection", -1},
    {"@@array_set_owner@@", 1},
    {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2},
    {"random_set_seed", 1}, {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0},
    {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1},
    {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1},
    {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1},
    {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1}, {"darctan2", 2},
    {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1},
    {"mean", -1}, {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3},
    {"real", 1}, {"bool", 1}, {"string", -1}, {"int64", 1}, {"ptr", 1}, {"string_format", 3},
    {"chr", 1}, {"ansi_char", 1}, {"ord", 1},
    {"string_length", 1}, {"string_pos", 2}, {"string_pos_ext", 3}, {"string_last_pos", 2},
    {"string_last_pos_ext", 3}, {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2},
    {"string_byte_length", 1}, {"string_byte_at", 2}, {"string_set_byte_at", 3},
    {"string_delete", 3}, {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1},
    {"string_repeat", 2}, {"string_letters", 1}, {"string_digits", 1},
    {"string_lettersdigits", 1}, {"string_replace", 3}, {"string_replace_all", 3},
    {"string_count", 2}, {"string_hash_to_newline", 1}, {"string_ext", 2},
    {"string_trim_start", 1}, {"string_trim_end", 1}, {"string_trim", 1},
    {"string_starts_with", 2}, {"string_ends_with", 2}, {"string_split", -1},
    {"string_split_ext", -1}, {"string_join", -1}, {"string_join_ext", -1},
    {"string_concat", -1}, {"string_concat_ext", -1}, {"string_foreach", -1},
    {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
    {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4},
    {"dot_product_normalized", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
    {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
    {"angle_difference", 1},
    {"weak_ref_create", 1}, {"weak_ref_alive", 1}, {"weak_ref_any_alive", -1},
};

class FunctionMathRegistration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    first_ = Function_Count();
    FunctionMath_Register();
  }
  static int32_t first_;
};
int32_t FunctionMathRegistration::first_ = 0;

TEST_F(FunctionMathRegistration, EntriesInOrderWithTheirCounts) {
  const int32_t n = static_cast<int32_t>(sizeof kExpected / sizeof kExpected[0]);
  EXPECT_EQ(n, 176);
  EXPECT_EQ(Function_Count(), first_ + n);
  ASSERT_GE(Function_Count(), first_ + n);
  for (int32_t i = 0; i < n; ++i) {
    const BuiltinFunctionEntry* e = Function_GetEntry(first_ + i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, kExpected[i].name) << "position " << i;
    EXPECT_EQ(e->argumentCount, kExpected[i].count) << kExpected[i].name;
    EXPECT_NE(e->function, nullptr) << kExpected[i].name;
  }
}

// Aliases are one function under two names; the rest are all different functions.
TEST_F(FunctionMathRegistration, AliasesShareTheirFunction) {
  const auto fn = [](const char* name) {
    const BuiltinFunctionEntry* e = Function_GetEntry(Function_FindBuiltIn(name));
    return e ? e->function : nullptr;
  };
  EXPECT_EQ(fn("randomise"), fn("randomize"));
  EXPECT_EQ(fn("dot_product_normalized"), fn("dot_product_normalised"));
  EXPECT_EQ(fn("dot_product_3d_normalized"), fn("dot_product_3d_normalised"));
  EXPECT_EQ(fn("choose"), &F_Choose);
  EXPECT_EQ(fn("array_length_1d"), fn("array_length"));
  EXPECT_NE(fn("min"), fn("max"));
  EXPECT_NE(fn("arcsin"), fn("darcsin"));
}

// Through the table the current built-in is the entry called, so reports carry its name.
TEST_F(FunctionMathRegistration, CallsThroughTheTable) {
  RValue result = Make(RVK_UNDEFINED);
  RValue args[2] = {Num(10), Num(90)};
  Function_CallByIndex(Function_FindBuiltIn("lengthdir_y"), result, nullptr, nullptr, 2, args);
  EXPECT_EQ(result.val, -10.0);
  // Registered with the count 1, called with its own count of 2.
  RValue angles[2] = {Num(10), Num(350)};
  Function_CallByIndex(Function_FindBuiltIn("angle_difference"), result, nullptr, nullptr, 2, angles);
  EXPECT_EQ(result.val, 20.0);
  EXPECT_EQ(Raised([&] {
              Function_CallByIndex(Function_FindBuiltIn("clamp"), result, nullptr, nullptr, 2, args);
            }),
            "clamp() - wrong number of arguments");
  RValue bad[1] = {Make(RVK_UNDEFINED)};
  EXPECT_EQ(Raised([&] {
              Function_CallByIndex(Function_FindBuiltIn("darcsin"), result, nullptr, nullptr, 1, bad);
            }),
            "darcsin argument 1 incorrect type (undefined) expecting a Number (KXGR)");
  RValueDestroy(&result);
}

}  // namespace

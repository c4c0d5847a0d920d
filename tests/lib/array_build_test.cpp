// Result arrays built for built-ins: from numbers, from number-or-text pairs, appending, and
// the shared zero body.
#include "engine/lib/array_build.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/array.h"
#include "tests/lib/array_test_calls.h"

namespace {

using objtest::Blank;
using objtest::Num;

class ArrayBuild : public arraytest::Calls {};

TEST_F(ArrayBuild, FromRealsAndFromPairs) {
  RValue result = Blank();
  const double values[3] = {1.5, -2, 3};
  Array_CreateFromReals(&result, 3, values);
  ASSERT_EQ(Array_LengthOf(&result), 3);
  EXPECT_EQ(result.pArray->items[1].val, -2);
  EXPECT_EQ(result.pArray->items[2].val, 3);
  RValueDestroy(&result);

  const ArrayPair pairs[3] = {{7, nullptr}, {0, "seven"}, {8, nullptr}};
  Array_CreateFromPairs(&result, 3, pairs);
  ASSERT_EQ(Array_LengthOf(&result), 3);
  EXPECT_EQ(RValueKindOf(&result.pArray->items[0]), RVK_NUMBER);
  ASSERT_EQ(RValueKindOf(&result.pArray->items[1]), RVK_STRING);
  EXPECT_STREQ(result.pArray->items[1].pRefString->text, "seven");
  EXPECT_EQ(result.pArray->items[2].val, 8);
  RValueDestroy(&result);

  Array_CreateFromReals(&result, 0, nullptr);
  EXPECT_EQ(Array_LengthOf(&result), 0);
  RValueDestroy(&result);
}

TEST_F(ArrayBuild, AppendGrowsByOneAndIgnoresNonArrays) {
  RValue list = Blank();
  const double one[1] = {1};
  Array_CreateFromReals(&list, 1, one);
  RValue text = S("tail");
  Array_AppendValue(&list, &text);
  ASSERT_EQ(Array_LengthOf(&list), 2);
  ASSERT_EQ(RValueKindOf(&list.pArray->items[1]), RVK_STRING);
  EXPECT_STREQ(list.pArray->items[1].pRefString->text, "tail");
  RValue two = Num(2);
  Array_Push(list.pArray, &two);
  EXPECT_EQ(Array_LengthOf(&list), 3);
  EXPECT_EQ(list.pArray->items[2].val, 2);
  RValue number = Num(5);
  Array_AppendValue(&number, &two);  // not an array: nothing happens
  EXPECT_EQ(number.val, 5);
  EXPECT_EQ(Array_LengthOf(&number), -1);
  RValueDestroy(&list);

  RValue result = Blank(RVK_UNDEFINED);
  Builtin_ReturnZero(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(RValueKindOf(&result), RVK_NUMBER);
  EXPECT_EQ(result.val, 0);
}

}  // namespace

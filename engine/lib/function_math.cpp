// Function_Math registration: one ordered list of names, functions and registered counts.
#include "engine/lib/function_math.h"

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/vm_call.h"
#include "engine/lib/array_builtins.h"
#include "engine/lib/math_builtins.h"
#include "engine/lib/method_builtins.h"
#include "engine/lib/random_builtins.h"
#include "engine/lib/string_builtins.h"

namespace {

struct MathEntry {
  const char* name;
  TSLBuiltinFn function;
  int argumentCount;  // as registered, -1 for any; a call passes its own count
};

// The order is the table order compiled code was built against: entries are only ever
// inserted at their places here, never appended elsewhere.
const MathEntry kEntries[] = {
    // Type tests and methods.
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_struct", F_IsStruct, 1},
    {"is_callable", F_IsCallable, 1},
    {"kxAsm", F_KxAsm, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"method_call", F_MethodCall, -1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNan, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_Typeof, 1},
    {"instanceof", F_Instanceof, 1},
    {"is_instanceof", F_IsInstanceof, 2},

    // Arrays.
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},  // reads three arguments all the same
    {"array_set_2D", F_ArraySet2D, 3},  // the three stores read four
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, -1},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"array_shuffle", F_ArrayShuffle, -1},
    {"array_shuffle_ext", F_ArrayShuffleExt, -1},
    {"array_first", F_ArrayFirst, 1},
    {"array_last", F_ArrayLast, 1},
    {"array_create_ext", F_ArrayCreateExt, 2},
    {"array_find_index", F_ArrayFindIndex, -1},
    {"array_get_index", F_ArrayGetIndex, -1},
    {"array_contains", F_ArrayContains, -1},
    {"array_contains_ext", F_ArrayContainsExt, -1},
    {"array_any", F_ArrayAny, -1},
    {"array_all", F_ArrayAll, -1},
    {"array_foreach", F_ArrayForeach, -1},
    {"array_reduce", F_ArrayReduce, -1},
    {"array_filter", F_ArrayFilter, -1},
    {"array_filter_ext", F_ArrayFilterExt, -1},
    {"array_map", F_ArrayMap, -1},
    {"array_map_ext", F_ArrayMapExt, -1},
    {"array_copy_while", F_ArrayCopyWhile, -1},
    {"array_unique", F_ArrayUnique, -1},
    {"array_unique_ext", F_ArrayUniqueExt, -1},
    {"array_reverse", F_ArrayReverse, -1},
    {"array_reverse_ext", F_ArrayReverseExt, -1},
    {"array_concat", F_ArrayConcat, -1},
    {"array_union", F_ArrayUnion, -1},
    {"array_intersection", F_ArrayIntersection, -1},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},

    // Random numbers.
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"randomise", F_Randomize, 0},

    // Maths.
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_DSin, 1},
    {"dcos", F_DCos, 1},
    {"dtan", F_DTan, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", F_DArcTan, 1},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},

    // Conversions and strings.
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
    {"string", F_String, -1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},

    // Strings.
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
    {"string_ext", F_StringExt, 2},
    {"string_trim_start", F_StringTrimStart, 1},  // the three trims take 1 or 2 all the same
    {"string_trim_end", F_StringTrimEnd, 1},
    {"string_trim", F_StringTrim, 1},
    {"string_starts_with", F_StringStartsWith, 2},
    {"string_ends_with", F_StringEndsWith, 2},
    {"string_split", F_StringSplit, -1},
    {"string_split_ext", F_StringSplitExt, -1},
    {"string_join", F_StringJoin, -1},
    {"string_join_ext", F_StringJoinExt, -1},
    {"string_concat", F_StringConcat, -1},
    {"string_concat_ext", F_StringConcatExt, -1},
    {"string_foreach", F_StringForeach, -1},

    // Geometry and the epsilon.
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthdirX, 2},
    {"lengthdir_y", F_LengthdirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},  // reads two arguments all the same

    // Weak references.
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
};

}  // namespace

void FunctionMath_Register() {
  // Method arguments and script reloads go through the cached `method`.
  g_ArgMethodBuiltin = F_Method;
  g_VMClearCachesHook = Method_FreeCache;
  for (const MathEntry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
}

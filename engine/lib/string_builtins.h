// String built-ins: the script-callable text functions entered by the Function_Math registrar.
#pragma once

struct RValue;
class KXObjectBase;

// Each has the built-in signature of the function table.
#define VN_STRING_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

// Conversion and placeholders.
VN_STRING_BUILTIN(F_String);
VN_STRING_BUILTIN(F_StringExt);
VN_STRING_BUILTIN(F_StringFormat);

// Lengths and access by position.
VN_STRING_BUILTIN(F_StringLength);
VN_STRING_BUILTIN(F_StringByteLength);
VN_STRING_BUILTIN(F_StringCharAt);
VN_STRING_BUILTIN(F_StringOrdAt);
VN_STRING_BUILTIN(F_StringByteAt);
VN_STRING_BUILTIN(F_StringSetByteAt);
VN_STRING_BUILTIN(F_StringCopy);
VN_STRING_BUILTIN(F_StringDelete);
VN_STRING_BUILTIN(F_StringInsert);
VN_STRING_BUILTIN(F_StringRepeat);

// Searches.
VN_STRING_BUILTIN(F_StringPos);
VN_STRING_BUILTIN(F_StringPosExt);
VN_STRING_BUILTIN(F_StringLastPos);
VN_STRING_BUILTIN(F_StringLastPosExt);
VN_STRING_BUILTIN(F_StringCount);
VN_STRING_BUILTIN(F_StringStartsWith);
VN_STRING_BUILTIN(F_StringEndsWith);
VN_STRING_BUILTIN(F_StringReplace);
VN_STRING_BUILTIN(F_StringReplaceAll);

// Case, filters and trimming.
VN_STRING_BUILTIN(F_StringLower);
VN_STRING_BUILTIN(F_StringUpper);
VN_STRING_BUILTIN(F_StringDigits);
VN_STRING_BUILTIN(F_StringLetters);
VN_STRING_BUILTIN(F_StringLettersDigits);
VN_STRING_BUILTIN(F_StringHashToNewline);
VN_STRING_BUILTIN(F_StringTrim);  // registered with 1, takes 1 or 2
VN_STRING_BUILTIN(F_StringTrimStart);
VN_STRING_BUILTIN(F_StringTrimEnd);

// Splitting, joining and iteration.
VN_STRING_BUILTIN(F_StringSplit);
VN_STRING_BUILTIN(F_StringSplitExt);
VN_STRING_BUILTIN(F_StringJoin);
VN_STRING_BUILTIN(F_StringJoinExt);
VN_STRING_BUILTIN(F_StringConcat);
VN_STRING_BUILTIN(F_StringConcatExt);
VN_STRING_BUILTIN(F_StringForeach);

#undef VN_STRING_BUILTIN

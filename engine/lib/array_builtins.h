// Array built-ins: access, creation, editing, sorting, ranges with callbacks and set operations.
#pragma once

struct RValue;
class KXObjectBase;

#define VN_ARRAY_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

VN_ARRAY_BUILTIN(F_ArrayLength);
VN_ARRAY_BUILTIN(F_ArrayLength2D);
VN_ARRAY_BUILTIN(F_ArrayHeight2D);
VN_ARRAY_BUILTIN(F_ArrayGet);
VN_ARRAY_BUILTIN(F_ArraySet);
VN_ARRAY_BUILTIN(F_ArraySetPre);
VN_ARRAY_BUILTIN(F_ArraySetPost);
VN_ARRAY_BUILTIN(F_ArrayGet2D);
VN_ARRAY_BUILTIN(F_ArraySet2D);
VN_ARRAY_BUILTIN(F_ArraySet2DPre);
VN_ARRAY_BUILTIN(F_ArraySet2DPost);
VN_ARRAY_BUILTIN(F_ArrayEquals);
VN_ARRAY_BUILTIN(F_ArrayCreate);
VN_ARRAY_BUILTIN(F_ArrayCreateExt);
VN_ARRAY_BUILTIN(F_ArrayCopy);
VN_ARRAY_BUILTIN(F_ArrayResize);
VN_ARRAY_BUILTIN(F_ArrayConcat);
VN_ARRAY_BUILTIN(F_ArrayPush);
VN_ARRAY_BUILTIN(F_ArrayPop);
VN_ARRAY_BUILTIN(F_ArrayInsert);
VN_ARRAY_BUILTIN(F_ArrayDelete);
VN_ARRAY_BUILTIN(F_ArraySort);
VN_ARRAY_BUILTIN(F_ArrayFirst);
VN_ARRAY_BUILTIN(F_ArrayLast);
VN_ARRAY_BUILTIN(F_ArraySetOwner);

VN_ARRAY_BUILTIN(F_ArrayContains);
VN_ARRAY_BUILTIN(F_ArrayContainsExt);
VN_ARRAY_BUILTIN(F_ArrayGetIndex);
VN_ARRAY_BUILTIN(F_ArrayFindIndex);
VN_ARRAY_BUILTIN(F_ArrayAny);
VN_ARRAY_BUILTIN(F_ArrayAll);
VN_ARRAY_BUILTIN(F_ArrayForeach);
VN_ARRAY_BUILTIN(F_ArrayMap);
VN_ARRAY_BUILTIN(F_ArrayMapExt);
VN_ARRAY_BUILTIN(F_ArrayFilter);
VN_ARRAY_BUILTIN(F_ArrayFilterExt);
VN_ARRAY_BUILTIN(F_ArrayCopyWhile);
VN_ARRAY_BUILTIN(F_ArrayReduce);
VN_ARRAY_BUILTIN(F_ArrayReverse);
VN_ARRAY_BUILTIN(F_ArrayReverseExt);
VN_ARRAY_BUILTIN(F_ArrayShuffle);
VN_ARRAY_BUILTIN(F_ArrayShuffleExt);
VN_ARRAY_BUILTIN(F_ArrayUnique);
VN_ARRAY_BUILTIN(F_ArrayUniqueExt);
VN_ARRAY_BUILTIN(F_ArrayUnion);
VN_ARRAY_BUILTIN(F_ArrayIntersection);

#undef VN_ARRAY_BUILTIN

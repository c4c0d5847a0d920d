// The ds_map built-ins; Ds_RegisterBuiltins enters them at their places in the table.
#pragma once

#include "engine/core/tsl_function.h"

#define DS_MAP_BUILTIN_DECL(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

DS_MAP_BUILTIN_DECL(F_DsMapCreate);
DS_MAP_BUILTIN_DECL(F_DsMapDestroy);
DS_MAP_BUILTIN_DECL(F_DsMapClear);
DS_MAP_BUILTIN_DECL(F_DsMapCopy);
DS_MAP_BUILTIN_DECL(F_DsMapSize);
DS_MAP_BUILTIN_DECL(F_DsMapEmpty);
DS_MAP_BUILTIN_DECL(F_DsMapAdd);
DS_MAP_BUILTIN_DECL(F_DsMapSet);
DS_MAP_BUILTIN_DECL(F_DsMapSetPre);
DS_MAP_BUILTIN_DECL(F_DsMapSetPost);
DS_MAP_BUILTIN_DECL(F_DsMapAddList);
DS_MAP_BUILTIN_DECL(F_DsMapAddMap);
DS_MAP_BUILTIN_DECL(F_DsMapReplace);
DS_MAP_BUILTIN_DECL(F_DsMapReplaceList);
DS_MAP_BUILTIN_DECL(F_DsMapReplaceMap);
DS_MAP_BUILTIN_DECL(F_DsMapDelete);
DS_MAP_BUILTIN_DECL(F_DsMapExists);
DS_MAP_BUILTIN_DECL(F_DsMapKeysToArray);
DS_MAP_BUILTIN_DECL(F_DsMapValuesToArray);
DS_MAP_BUILTIN_DECL(F_DsMapFindValue);
DS_MAP_BUILTIN_DECL(F_DsMapIsMap);
DS_MAP_BUILTIN_DECL(F_DsMapIsList);
DS_MAP_BUILTIN_DECL(F_DsMapFindPrevious);
DS_MAP_BUILTIN_DECL(F_DsMapFindNext);
DS_MAP_BUILTIN_DECL(F_DsMapFindFirst);
DS_MAP_BUILTIN_DECL(F_DsMapFindLast);

#undef DS_MAP_BUILTIN_DECL

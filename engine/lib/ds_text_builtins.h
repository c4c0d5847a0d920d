// Text-form built-ins: the ds_*_write and ds_*_read entries of every container kind but the
// grid, which Ds_RegisterBuiltins enters at their places in the table.
#pragma once

#include "engine/core/tsl_function.h"

#define DS_TEXT_BUILTIN_DECL(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

DS_TEXT_BUILTIN_DECL(F_DsStackWrite);
DS_TEXT_BUILTIN_DECL(F_DsStackRead);
DS_TEXT_BUILTIN_DECL(F_DsQueueWrite);
DS_TEXT_BUILTIN_DECL(F_DsQueueRead);
DS_TEXT_BUILTIN_DECL(F_DsListWrite);
DS_TEXT_BUILTIN_DECL(F_DsListRead);
DS_TEXT_BUILTIN_DECL(F_DsMapWrite);
DS_TEXT_BUILTIN_DECL(F_DsMapRead);
DS_TEXT_BUILTIN_DECL(F_DsPriorityWrite);
DS_TEXT_BUILTIN_DECL(F_DsPriorityRead);

#undef DS_TEXT_BUILTIN_DECL

// Text-form built-ins: the write built-ins return a container's text, the read built-ins
// replace its contents from one and return nothing.
#include "engine/lib/ds_text_builtins.h"

#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_map_text.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_table.h"

#define DS_TEXT_BUILTIN(name)                                                                \
  void name([[maybe_unused]] RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

template <typename T>
T* Lookup(int32_t kind, const RValue* args) {
  T* c = static_cast<T*>(DsTable_Get(Ds_GetTable(kind), Arg_GetInt32(args, 0)));
  if (!c) Error_Raise("%s", "Data structure with index does not exist.");
  return c;
}

void SetText(RValue& result, char* text) {
  RValueSetString(&result, text);
  VN_FREE(text);
}

// The legacy flag: a third argument that reads as an integer above 0.
bool LegacyArg(int argc, const RValue* args) { return argc > 2 && Arg_GetInt32(args, 2) > 0; }

template <typename T>
void Write(RValue& result, int argc, RValue* args, int32_t kind) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (T* c = Lookup<T>(kind, args)) SetText(result, c->WriteText());
}

template <typename T>
void Read(int argc, RValue* args, int32_t kind) {
  if (!Builtin_HasArgs(argc, 2)) return;
  T* c = Lookup<T>(kind, args);
  if (!c) return;
  const char* text = Arg_GetString(args, 1);
  c->ReadText(text, LegacyArg(argc, args));
}

}  // namespace

DS_TEXT_BUILTIN(F_DsStackWrite) { Write<CDS_Stack>(result, argc, args, DS_KIND_STACK); }
DS_TEXT_BUILTIN(F_DsStackRead) { Read<CDS_Stack>(argc, args, DS_KIND_STACK); }
DS_TEXT_BUILTIN(F_DsQueueWrite) { Write<CDS_Queue>(result, argc, args, DS_KIND_QUEUE); }
DS_TEXT_BUILTIN(F_DsQueueRead) { Read<CDS_Queue>(argc, args, DS_KIND_QUEUE); }
DS_TEXT_BUILTIN(F_DsPriorityWrite) { Write<CDS_Priority>(result, argc, args, DS_KIND_PRIORITY); }
DS_TEXT_BUILTIN(F_DsPriorityRead) { Read<CDS_Priority>(argc, args, DS_KIND_PRIORITY); }

DS_TEXT_BUILTIN(F_DsListWrite) { Write<CDS_List>(result, argc, args, DS_KIND_LIST); }

// Reading clears the list with its nested destroy, which runs under the table lock.
DS_TEXT_BUILTIN(F_DsListRead) {
  DsMutexLock lock;
  Read<CDS_List>(argc, args, DS_KIND_LIST);
}

DS_TEXT_BUILTIN(F_DsMapWrite) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  if (auto* map = Lookup<CDS_Map>(DS_KIND_MAP, args)) SetText(result, DsMap_WriteText(map));
}

// Maps take no legacy flag: a third argument is ignored.
DS_TEXT_BUILTIN(F_DsMapRead) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  auto* map = Lookup<CDS_Map>(DS_KIND_MAP, args);
  if (!map) return;
  DsMap_ReadText(map, Arg_GetString(args, 1));
}

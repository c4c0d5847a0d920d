// CCode records: binding a code index, the code list and table, and running a record.
#include "engine/core/code.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/js_object.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/vm.h"

bool g_CodeOldExec = false;
const CodeProfileHooks* g_CodeProfileHooks = nullptr;

namespace {

const CompiledFunctionEntry* s_Given = nullptr;  // the table as the game was built with it
CompiledFunctionEntry* s_Compiled = nullptr;      // the runtime's copy, which swaps change
int32_t s_CompiledCount = 0;

struct CompiledCopy {
  const CompiledFunctionEntry* given;
  int32_t count;
  CompiledFunctionEntry* entries;
  CompiledCopy* next;
};
CompiledCopy* s_Copies = nullptr;

CCode* s_ListHead = nullptr;
int32_t s_ListCount = 0;

CCode** s_Table = nullptr;
int32_t s_TableCount = 0;
int32_t s_TableCapacity = 0;

constexpr uint32_t kConstructorBit = 0x80000000u;

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool IsScriptName(const char* name) {
  return name && (StartsWith(name, "tsl_Script") || StartsWith(name, "tsl_GlobalScript"));
}

bool TableGrow() {
  // Half as much again, and at least one more: a table made for no entries still grows.
  int32_t capacity = s_TableCapacity + s_TableCapacity / 2;
  if (capacity <= s_TableCapacity) capacity = s_TableCapacity + 8;
  void* grown = VN_REALLOC(s_Table, static_cast<size_t>(capacity) * sizeof(CCode*));
  if (!grown) return false;
  s_Table = static_cast<CCode**>(grown);
  s_TableCapacity = capacity;
  return true;
}

}  // namespace

CCode::CCode(int32_t givenIndex, int32_t kindMinusOne) {
  const uint32_t bits = static_cast<uint32_t>(givenIndex);
  index = static_cast<int32_t>(bits & ~kConstructorBit);
  flags = bits & kConstructorBit;
  constantValue.flags = 0;
  RValueInitUnset(&constantValue);
  kind = kindMinusOne + 1;
  if (s_Compiled) {
    if (index >= s_CompiledCount) {
      // Checked here so that no record ever points past the table.
      Error_Raise("Code index %d is outside the %d compiled functions", index, s_CompiledCount);
    } else {
      compiledEntry = &s_Compiled[index];
      name = compiledEntry->name;
      scriptFlag = IsScriptName(name) ? 1 : 0;
    }
  }
  next = s_ListHead;
  s_ListHead = this;
  ++s_ListCount;
}

CCode::~CCode() {
  if (!detached) {
    for (CCode** link = &s_ListHead; *link; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        --s_ListCount;
        break;
      }
    }
  }
  RValueDestroy(&constantValue);
}

void Code_SetCompiledFunctions(const CompiledFunctionEntry* table, int32_t count) {
  s_Compiled = nullptr;
  s_Given = nullptr;
  s_CompiledCount = 0;
  if (!table || count <= 0) return;
  // One copy per table for the process: records bound to a copy stay valid whatever table is
  // set later. Setting a table again puts its own functions back into its copy.
  CompiledCopy* copy = s_Copies;
  while (copy && (copy->given != table || copy->count != count)) copy = copy->next;
  const size_t bytes = static_cast<size_t>(count) * sizeof(CompiledFunctionEntry);
  if (!copy) {
    // The C heap: the copies live as long as the process, outside the runtime's statistics.
    auto* made = static_cast<CompiledCopy*>(std::malloc(sizeof(CompiledCopy)));
    auto* entries = static_cast<CompiledFunctionEntry*>(std::malloc(bytes));
    if (!made || !entries) {
      std::free(made);
      std::free(entries);
      s_Compiled = const_cast<CompiledFunctionEntry*>(table);  // runs as given; nothing swaps
      s_CompiledCount = count;
      return;
    }
    *made = CompiledCopy{table, count, entries, s_Copies};
    s_Copies = made;
    copy = made;
  }
  std::memcpy(copy->entries, table, bytes);
  s_Compiled = copy->entries;
  s_Given = table;
  s_CompiledCount = count;
}

int32_t Code_SwapCompiledFunction(const char* name, CompiledFunction replacement, CompiledFunction* previous) {
  if (!name || !s_Given) return 0;
  int32_t changed = 0;
  for (int32_t i = 0; i < s_CompiledCount; ++i) {
    CompiledFunctionEntry& entry = s_Compiled[i];
    if (!entry.name || std::strcmp(entry.name, name) != 0) continue;
    if (changed == 0 && previous) *previous = entry.function;
    entry.function = replacement;
    ++changed;
  }
  return changed;
}

void Code_RestoreCompiledFunctions() {
  if (!s_Given) return;
  for (int32_t i = 0; i < s_CompiledCount; ++i) s_Compiled[i].function = s_Given[i].function;
}

const CompiledFunctionEntry* Code_GetCompiledFunctions(int32_t* count) {
  if (count) *count = s_CompiledCount;
  return s_Compiled;
}

CCode* Code_ListHead() { return s_ListHead; }
int32_t Code_ListCount() { return s_ListCount; }

void Code_InitTable(int32_t codeEntryCount) {
  VN_FREE(s_Table);
  s_Table = nullptr;
  s_TableCount = 0;
  s_TableCapacity = 0;
  if (codeEntryCount <= 0) return;
  s_Table = static_cast<CCode**>(VN_ALLOC(static_cast<size_t>(codeEntryCount) * sizeof(CCode*)));
  if (s_Table) s_TableCapacity = codeEntryCount;
}

int32_t Code_Add(int32_t index, int32_t kindMinusOne) {
  CCode* code = nullptr;
  if (index != -1 && s_Compiled) code = new CCode(index, kindMinusOne);
  if (s_TableCount == s_TableCapacity && !TableGrow()) {
    delete code;
    return -1;
  }
  s_Table[s_TableCount] = code;
  return s_TableCount++;
}

CCode* Code_Get(int32_t position) {
  return position >= 0 && position < s_TableCount ? s_Table[position] : nullptr;
}

int32_t Code_TableCount() { return s_TableCount; }
int32_t Code_TableCapacity() { return s_TableCapacity; }

void Code_FreeAll() {
  CCode* code = s_ListHead;
  s_ListHead = nullptr;
  s_ListCount = 0;
  while (code) {
    CCode* following = code->next;
    code->detached = true;  // the list is already gone
    delete code;
    code = following;
  }
  VN_FREE(s_Table);
  s_Table = nullptr;
  s_TableCount = 0;
  s_TableCapacity = 0;
}

bool Code_Execute(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc) {
  if (g_CodeOldExec || !code) return true;
  g_ErrorOccurred = false;
  switch (code->kind) {
    case CODE_KIND_RUN:
    case CODE_KIND_RUN_ALT: {
      const CompiledFunctionEntry* entry = code->compiledEntry;
      if (!entry) {
        // Bytecode, when the data file brought some for this record; else it runs as nothing.
        if (g_VMCodeBuffer && g_VMCodeBuffer(code)) {
          const CodeProfileRegion region(CODE_PROFILE_CODE, static_cast<uint32_t>(code->index));
          VM_ExecuteCode(code, self, other, result, argc > 0 && g_ScriptArguments ? argc : 0, g_ScriptArguments);
        }
        break;
      }
      const CodeProfileRegion region(CODE_PROFILE_CODE, static_cast<uint32_t>(code->index));
      if (code->scriptFlag) {
        if (entry->function.script) entry->function.script(self, other, result, 0, nullptr);
      } else if (entry->function.event) {
        entry->function.event(self, other);
      }
      break;
    }
    case CODE_KIND_CONSTANT:
      RValueAssign(result, &code->constantValue);
      break;
    default: break;
  }
  return true;
}

bool Code_ExecuteOrRaise(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc) {
  return Code_Execute(self, other, code, result, argc);
}

bool Code_ExecuteOrError(KXObjectBase* self, KXObjectBase* other, CCode* code, RValue* result, int argc) {
  try {
    return Code_Execute(self, other, code, result, argc);
  } catch (const KXTSLException& e) {
    const char* text = e.Message();
    Script_SetLastError(text ? text : "Unknown exception");
    return false;
  }
}

KXObjectBase* Code_NewFunctionObject() {
  KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  o->objFlags |= OBJFLAG_ACCEPTS_MEMBERS;
  o->className = "[[Method]]";
  Property_SetOrdinaryHooks(o);
  o->prototype = Method_GetPrototype();
  GC_WriteBarrier(o, o->prototype);
  GC_AddRootObject(o);
  return o;
}

KXObjectBase* CCode::GetFunctionObject() {
  if (!functionObject) functionObject = Code_NewFunctionObject();
  return functionObject;
}

// The debugger's game-data reply (code, objects, scripts, functions, rooms, timelines; every
// bytecode position as code index and offset) and the evaluation of watch expressions and
// breakpoint conditions.
#include <cstring>
#include <string>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/global_variables.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/core/vm.h"
#include "engine/core/vm_debug.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/debug_info.h"
#include "engine/runner/debug/debug_internal.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"

namespace {

// A bytecode position on the wire: the code index and the offset into its bytecode (where
// the code's own instructions begin), never an address.
void WritePosition(DebugWriter& w, CCode* code) {
  VMBuffer* buffer = code && g_VMCodeBuffer ? g_VMCodeBuffer(code) : nullptr;
  w.U32(code ? static_cast<uint32_t>(code->index) : 0xFFFFFFFFu);
  w.U32(buffer ? static_cast<uint32_t>(buffer->start) : 0);
}

void WriteObjects(DebugWriter& w) {
  w.U32(0x4F424A5F);
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    CObjectDef* def = Object_FindByIndex(i);
    if (!def) continue;
    ++n;
    w.U32(static_cast<uint32_t>(i));
    w.U32(def->flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT |
                        OBJECT_FLAG_COLLISIONS_MERGED | OBJECT_FLAG_MANAGED));
    w.U32(static_cast<uint32_t>(def->spriteIndex));
    w.U32(static_cast<uint32_t>(def->maskIndex));
    w.U32(static_cast<uint32_t>(def->depth));
    w.U32(static_cast<uint32_t>(def->parentIndex));
    w.String(def->name);
    for (int32_t type = 0; type < 15; ++type) {
      const size_t events = w.Placeholder();
      uint32_t count = 0;
      const uint32_t rows = type < EVENT_TYPE_COUNT ? def->eventRowSize[type] : 0;
      for (uint32_t sub = 0; sub < rows; ++sub) {
        CEvent* e = def->FindEvent(type, static_cast<int32_t>(sub));
        if (!e || !e->code) continue;
        w.U32(sub);
        w.U32(static_cast<uint32_t>(e->code->index));
        WritePosition(w, e->code);
        w.String(e->code->name);
        ++count;
      }
      w.Patch(events, count);
    }
  }
  w.Patch(at, n);
}

void WriteScripts(DebugWriter& w) {
  w.U32(0x53435254);
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    CScript* script = Script_Get(i);
    if (!script) continue;
    ++n;
    CCode* code = script->code;
    VMBuffer* buffer = code && g_VMCodeBuffer ? g_VMCodeBuffer(code) : nullptr;
    if (!code) {
      w.U32(0xFFFFFFFFu);
    } else {
      w.U32(static_cast<uint32_t>(code->index) & 0x7FFFFFFFu);
      WritePosition(w, code);
      w.U32(static_cast<uint32_t>(code->index));
      w.U32(buffer ? static_cast<uint32_t>(buffer->size) : 0);
    }
    w.String(Script_GetName(i));
  }
  w.Patch(at, n);
}

void WriteFunctions(DebugWriter& w) {
  w.U32(0x46554E43);
  const int32_t functions = Function_Count();
  w.U32(static_cast<uint32_t>(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const char* name = nullptr;
    Function_Get(i, &name, nullptr, nullptr);
    w.String(name);
  }
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  const int32_t names = VarName_InstanceTableLength();
  for (int32_t i = 0; i < names; ++i) {
    const char* name = VarName_GetName(100000 + i);
    if (!name || !*name) continue;
    w.S32(100000 + i);
    w.String(name);
    ++n;
  }
  w.Patch(at, n);
  g_DebugFirstUnannouncedId = 100000 + names;
}

void WriteRooms(DebugWriter& w) {
  w.U32(0x43434F44);
  const int32_t rooms = Room_GetCount();
  w.U32(static_cast<uint32_t>(rooms));
  uint32_t instanceNames = 0, nameBytes = 0;
  const uint8_t* names = DebugInfo_Instances(&instanceNames, &nameBytes);
  (void)names;
  for (int32_t i = 0; i < rooms; ++i) {
    CRoom* room = Room_Find(i);
    w.String(room ? Room_GetName(i) : nullptr);
    if (room && room->creationCode) {
      w.U32(static_cast<uint32_t>(room->creationCode->index));
      WritePosition(w, room->creationCode);
    } else {
      w.U32(0xFFFFFFFFu);
    }
    const size_t at = w.Placeholder();
    uint32_t n = 0;
    const RoomRecordTable* table = room ? room->instanceTable : nullptr;
    for (int32_t k = 0; table && k < table->count; ++k) {
      const RoomInstanceRecord r = RoomRecord_Instance(table->records[k]);
      CCode* code = Code_Get(r.creationCodeSlot);
      if (r.creationCodeSlot < 0 || !code) continue;
      w.U32(static_cast<uint32_t>(code->index));
      WritePosition(w, code);
      w.String(nullptr);
      w.U32(static_cast<uint32_t>(r.id));
      ++n;
    }
    w.Patch(at, n);
  }
}

void WriteTimelines(DebugWriter& w) {
  w.U32(0x544D4C4E);
  const int32_t count = TimeLine_Length();
  w.U32(static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    CTimeLine* t = TimeLine_Find(i);
    w.String(t ? TimeLine_GetName(i) : nullptr);
    const int32_t moments = t ? t->Count() : 0;
    w.U32(static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      w.U32(static_cast<uint32_t>(t->GetTime(m)));
      const TimeLineAction action = t->GetAction(m);
      CCode* code = (action & 1) == 0 && action ? reinterpret_cast<CEvent*>(action)->code : nullptr;
      w.U32(code ? static_cast<uint32_t>(code->index) : 0xFFFFFFFFu);
      WritePosition(w, code);
    }
  }
}

// The string table of the expression being evaluated.
std::vector<std::string>* s_EvalStrings = nullptr;
const char* EvalString(uint32_t index, bool* exists) {
  *exists = s_EvalStrings && index < s_EvalStrings->size();
  return *exists ? (*s_EvalStrings)[index].c_str() : nullptr;
}

void PutWord(std::vector<uint8_t>* code, size_t at, uint32_t word) { std::memcpy(code->data() + at, &word, 4); }
uint32_t GetWord(const std::vector<uint8_t>& code, size_t at) {
  uint32_t word;
  std::memcpy(&word, code.data() + at, 4);
  return word;
}

void SetText(RValue* result, const char* text) {
  RValueDestroy(result);
  RValueSetString(result, text);
}

}  // namespace

void DebugWrite_GameData(DebugWriter& w) {
  w.U32(0x5645525F);
  w.U32(17);
  w.U32(0);
  w.U32(0x434F4445);
  const size_t at = w.Placeholder();
  uint32_t codes = 0;
  for (CCode* c = Code_ListHead(); c; c = c->next) {
    w.U32(static_cast<uint32_t>(c->index));
    w.String(c->name);
    ++codes;
  }
  w.Patch(at, codes);
  WriteObjects(w);
  WriteScripts(w);
  WriteFunctions(w);
  WriteRooms(w);
  WriteTimelines(w);
  g_DebugConsole->Output("%d code buffers added (%d)\n", static_cast<int>(codes), static_cast<int>(w.Size()));
}

bool Debug_EvaluateExpression(DebugReader& r, bool condition, RValue* result) {
  std::string name;
  std::vector<uint8_t> code;
  if (!r.Text(&name) || !r.Block(&code)) return false;
  const size_t m = code.size();
  uint32_t groups = 0;
  if (!r.Count(&groups, 8)) return false;
  bool patchable = true;
  for (uint32_t g = 0; g < groups; ++g) {
    std::string variable;
    uint32_t uses = 0;
    if (!r.Text(&variable) || !r.Count(&uses, 8)) return false;
    for (uint32_t u = 0; u < uses; ++u) {
      uint32_t kind = 0, offset = 0;
      if (!r.U32(&kind) || !r.U32(&offset)) return false;
      if (uint64_t{offset} + 8 > m) {
        patchable = false;
        continue;
      }
      const int32_t id = VarName_FindForKind(variable.c_str(), static_cast<int32_t>(kind));
      PutWord(&code, offset + 4, (GetWord(code, offset + 4) & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
    }
  }
  if (!r.Count(&groups, 8)) return false;
  for (uint32_t g = 0; g < groups; ++g) {
    std::string function;
    uint32_t uses = 0;
    if (!r.Text(&function) || !r.Count(&uses, 4)) return false;
    int32_t id = -1;
    Function_FindByName(function.c_str(), &id);
    for (uint32_t u = 0; u < uses; ++u) {
      uint32_t offset = 0;
      if (!r.U32(&offset)) return false;
      const uint64_t at = uint64_t{offset} + (condition ? 4 : 0);
      if (at + 4 > m) {
        patchable = false;
        continue;
      }
      PutWord(&code, static_cast<size_t>(at), static_cast<uint32_t>(id));
    }
  }
  uint32_t count = 0;
  if (!r.Count(&count, 4)) return false;
  std::vector<std::string> strings;
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!r.Text(&text)) return false;
    strings.push_back(std::move(text));
  }
  if (!r.Count(&count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    if (!r.U32(&offset)) return false;
    if (offset < 4 || offset > m) {
      patchable = false;
      continue;
    }
    PutWord(&code, offset - 4, 0xC0070000u);
  }
  if (!patchable || m == 0 || m % 4 != 0) {
    SetText(result, "Unable to evaluate");
    return true;
  }
  VMBuffer buffer(code.data(), static_cast<uint32_t>(m), true);
  std::string why;
  if (!buffer.Prepare(&why)) {
    SetText(result, "Unable to evaluate");
    return true;
  }
  const std::vector<VMFrameView> frames = VM_Frames();
  KXObjectBase* self = frames.empty() ? g_GlobalObject : frames.front().self;
  KXObjectBase* other = frames.empty() ? g_GlobalObject : frames.front().other;
  KXObjectBase* locals = frames.empty() ? nullptr : frames.front().locals;
  const VMDebugQuiet quiet;
  VMStringFn savedStrings = g_VMString;
  std::vector<std::string>* savedTable = s_EvalStrings;
  s_EvalStrings = &strings;
  g_VMString = EvalString;
  // Every error of the expression comes back here as an exception: nothing is reported and
  // the game goes on.
  const ErrorRaiseMode savedMode = g_ErrorRaiseMode;
  const bool savedSuppressed = g_ErrorsSuppressed;
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  g_ErrorsSuppressed = false;
  bool failed = false;
  try {
    VM_Execute(&buffer, 0, self, other, result, locals, 0, nullptr);
  } catch (const KXTSLException&) {
    failed = true;
  }
  g_ErrorRaiseMode = savedMode;
  g_ErrorsSuppressed = savedSuppressed;
  g_VMString = savedStrings;
  s_EvalStrings = savedTable;
  if (failed) SetText(result, "Unable to evaluate");
  return true;
}

bool DebugCmd_Watches(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 24)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    if (!r.U32(&id)) return false;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    const bool ok = Debug_EvaluateExpression(r, false, &result);
    if (ok) {
      w.U32(id);
      DebugWrite_Value(w, result);
    }
    RValueDestroy(&result);
    if (!ok) return false;
  }
  return true;
}

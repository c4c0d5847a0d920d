// virtual_key_add, _delete, _show and _hide over the platform's table, and its saved block.
#include "engine/runner/input/virtual_key_builtins.h"

#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/platform/virtual_keys.h"
#include "engine/runner/saves/game_save_format.h"

namespace {

constexpr int32_t kStateVersion = 852;
constexpr int64_t kSlotBytes = 2 * 2 + 10 * 4;

struct In {
  IBuffer* b;
  bool ok = true;
  int32_t Value(int32_t type) {
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, 0.0);
    if (!ok || b->Read(type, &r) != BUFFER_OK) {
      ok = false;
      return 0;
    }
    return RValueToInt32(&r);
  }
  int64_t Left() const {
    const int64_t left = static_cast<int64_t>(b->size) - b->position;
    return left > 0 ? left : 0;
  }
};

void Put(IBuffer* b, int32_t type, int32_t v) {
  RValue r;
  r.flags = 0;
  RValueFromReal(&r, static_cast<double>(v));
  b->Write(type, &r);
}

// The block into slots; false when it is not one this program wrote.
bool ReadBlock(IBuffer* buffer, std::vector<VirtualKeySlot>* slots) {
  In in{buffer};
  if (in.Value(buffer_s32) != kStateVersion || !in.ok) return false;
  const int32_t count = in.Value(buffer_s32);
  // The count sizes nothing before it is held against the table and the bytes left.
  if (!in.ok || count < 0 || count > VIRTUAL_KEY_COUNT || in.Left() < count * kSlotBytes) return false;
  slots->resize(static_cast<size_t>(count));
  for (VirtualKeySlot& s : *slots) {
    s.flags = static_cast<int16_t>(in.Value(buffer_s16));
    s.index = static_cast<int16_t>(in.Value(buffer_s16));
    for (int32_t* f : {&s.x1, &s.y1, &s.x2, &s.y2, &s.width, &s.height, &s.reserved0, &s.reserved1, &s.key, &s.button})
      *f = in.Value(buffer_s32);
  }
  for (int32_t i = 0; i < count && in.ok; ++i)
    if ((*slots)[static_cast<size_t>(i)].index != i) return false;  // handles are slot numbers
  return in.ok;
}

#define VK_BUILTIN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

// The slot of a handle from a script, or -1 after raising the error.
int32_t SlotOf(int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return -1;
  const int32_t handle = Arg_GetInt32(args, 0);
  if (handle < 1 || handle > VIRTUAL_KEY_COUNT) {
    Error_Raise("Illegal virtual key handle");
    return -1;
  }
  return handle - 1;
}

VK_BUILTIN(F_VirtualKeyAdd) {
  if (!Builtin_HasArgs(argc, 5)) return;
  const int32_t handle = VirtualKey_Add(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                        Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  RValueAssignReal(&result, handle);
}
VK_BUILTIN(F_VirtualKeyDelete) {
  (void)result;
  const int32_t slot = SlotOf(argc, args);
  if (slot >= 0) VirtualKey_Delete(slot);
}
VK_BUILTIN(F_VirtualKeyShow) {
  (void)result;
  const int32_t slot = SlotOf(argc, args);
  if (slot >= 0) VirtualKey_Show(slot, true);
}
VK_BUILTIN(F_VirtualKeyHide) {
  (void)result;
  const int32_t slot = SlotOf(argc, args);
  if (slot >= 0) VirtualKey_Show(slot, false);
}

struct Body {
  const char* name;
  TSLBuiltinFn fn;
};
const Body kBodies[] = {
    {"virtual_key_add", F_VirtualKeyAdd},       {"Wuxo_AddVirtualKey", F_VirtualKeyAdd},
    {"virtual_key_delete", F_VirtualKeyDelete}, {"Wuxo_DeleteVirtualKey", F_VirtualKeyDelete},
    {"virtual_key_show", F_VirtualKeyShow},     {"Wuxo_ShowVirtualKey", F_VirtualKeyShow},
    {"virtual_key_hide", F_VirtualKeyHide},     {"Wuxo_HideVirtualKey", F_VirtualKeyHide},
};

const GameSaveBlock kInputBlock{IO_WriteState, IO_CheckState, IO_ReadState};

}  // namespace

void IO_WriteState(IBuffer* buffer) {
  Put(buffer, buffer_s32, kStateVersion);
  const int32_t count = VirtualKey_SlotCount();
  Put(buffer, buffer_s32, count);
  for (int32_t i = 0; i < count; ++i) {
    const VirtualKeySlot& s = *VirtualKey_Slot(i);
    Put(buffer, buffer_s16, s.flags);
    Put(buffer, buffer_s16, s.index);
    for (int32_t f : {s.x1, s.y1, s.x2, s.y2, s.width, s.height, s.reserved0, s.reserved1, s.key, s.button})
      Put(buffer, buffer_s32, f);
  }
}

bool IO_CheckState(IBuffer* buffer) {
  std::vector<VirtualKeySlot> slots;
  return ReadBlock(buffer, &slots);
}

bool IO_ReadState(IBuffer* buffer) {
  std::vector<VirtualKeySlot> slots;
  if (!ReadBlock(buffer, &slots)) return false;
  VirtualKey_Restore(slots.data(), static_cast<int32_t>(slots.size()));
  return true;
}

void VirtualKey_RegisterBuiltins() {
  for (const Body& b : kBodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}

void VirtualKey_InstallSaveBlock() { GameSave_SetInputBlock(&kInputBlock); }

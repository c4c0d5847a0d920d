// Fuzz target: the script table read from an untrusted SCPT chunk.
// Input: u32 payload offset, u32 payload size, one mode byte, then the data file image.
#include <cstdint>
#include <cstring>

#include "engine/core/code.h"
#include "engine/core/script.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

RValue* Noop(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

const CompiledFunctionEntry kCompiled[] = {
    {"tsl_Script_a", {Noop}, nullptr},
    {"tsl_Script_b", {Noop}, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  std::memcpy(&offset, data, 4);
  std::memcpy(&length, data + 4, 4);
  const uint8_t mode = data[8];
  const uint8_t* file = data + 9;
  const auto fileSize = static_cast<uint32_t>(size - 9);

  // Compiled code, bytecode or neither: the code field is read as an index or as a text offset.
  Code_SetCompiledFunctions((mode & 3) == 0 ? kCompiled : nullptr, 2);
  Script_SetDataHasBytecode((mode & 3) == 1);
  Script_Init();
  if (Script_Load(file, fileSize, offset, length)) {
    for (int32_t i = 0; i < Script_Count(); ++i) {
      CScript* script = Script_Get(i);
      if (!script) continue;
      Check(Script_Exists(i) && Script_Exists(100000 + i));
      if (script->name) {
        Check(Script_FindByName(script->name) >= i);
        Check(Script_FindIdByName(script->name) >= 100000);
        Check(Script_GetName(100000 + i) != nullptr);
      }
    }
  } else {
    Check(Script_Count() == 0);
  }
  Script_Free();
  Code_SetCompiledFunctions(nullptr, 0);
  Script_SetDataHasBytecode(false);
  return 0;
}

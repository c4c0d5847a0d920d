// Fuzz target: untrusted bytecode through the validator and the interpreter. Refused code and
// script errors are fine; a crash, a hang past the step limit or a leak is not.
// Input: the bytecode itself (any length; a trailing partial word is part of the test).
#include <cstdint>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm.h"

namespace {

const char* Strings(uint32_t index, bool* exists) {
  static const char* const kTable[] = {"ab", "ref 42", "7", "true", nullptr};
  *exists = index < 5;
  return *exists ? kTable[index] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KXObjectBase* self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  g_VMStepLimit = 20000;
  // Big arrays and texts are no fault of the code, but thousands of them fill the memory:
  // each instruction may make at most one array of 64 KB or one text of 64 KB.
  g_VMIndexLimit = 1 << 12;
  g_VMTextLimit = 1 << 16;
  g_VMString = Strings;
  VMBuffer buffer(data, static_cast<uint32_t>(size), true);
  RValue result;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  result.v64 = 0;
  RValue args[2];
  RValueFromReal(&args[0], 3);
  RValueInitString(&args[1], "x");
  try {
    VM_Execute(&buffer, 0, self, self, &result, nullptr, 2, args);
  } catch (const KXTSLException&) {
  }
  RValueDestroy(&result);
  RValueDestroy(&args[0]);
  RValueDestroy(&args[1]);
  return 0;
}

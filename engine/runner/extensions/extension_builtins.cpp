// The extension option built-ins and external_define, external_call and external_free.
#include "engine/runner/extensions/extension_builtins.h"

#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/extensions/dll_calls.h"
#include "engine/runner/extensions/extension_package.h"

namespace {

bool Requires(int argc, int count, const char* name) {
  if (argc == count) return true;
  Error_Raise("%s() - requires %s argument%s to be passed in", name, count == 1 ? "one" : "two",
              count == 1 ? "" : "s");
  return false;
}

void SetUndefined(RValue& v) {
  RValueDestroy(&v);
  v.v64 = 0;
  v.kind = RVK_UNDEFINED;
}

}  // namespace

EXTENSION_BUILTIN(F_ExtensionExists) {
  (void)self;
  (void)other;
  if (!Requires(argc, 1, "extension_exists")) return;
  RValueAssignReal(&result, Extension_FindByName(Arg_GetString(args, 0)) >= 0 ? 1.0 : 0.0);
}

EXTENSION_BUILTIN(F_ExtensionGetOptionCount) {
  (void)self;
  (void)other;
  SetUndefined(result);
  if (!Requires(argc, 1, "extension_get_option_count")) return;
  const int32_t package = Extension_FindByName(Arg_GetString(args, 0));
  if (package >= 0) RValueAssignInt64(&result, Extension_GetOptionCount(package));
}

EXTENSION_BUILTIN(F_ExtensionGetOptionNames) {
  (void)self;
  (void)other;
  SetUndefined(result);
  if (!Requires(argc, 1, "extension_get_option_names")) return;
  const int32_t package = Extension_FindByName(Arg_GetString(args, 0));
  if (package >= 0) Extension_GetOptionNames(package, &result);
}

EXTENSION_BUILTIN(F_ExtensionGetOptions) {
  (void)self;
  (void)other;
  SetUndefined(result);
  if (!Requires(argc, 1, "extension_get_options")) return;
  const int32_t package = Extension_FindByName(Arg_GetString(args, 0));
  if (package >= 0) Extension_GetOptions(package, &result);
}

EXTENSION_BUILTIN(F_ExtensionGetOptionValue) {
  (void)self;
  (void)other;
  SetUndefined(result);
  if (!Requires(argc, 2, "extension_get_option_value")) return;
  const int32_t package = Extension_FindByName(Arg_GetString(args, 0));
  if (package >= 0) Extension_GetOptionValue(package, Arg_GetString(args, 1), &result);
}

EXTENSION_BUILTIN(F_ExternalDefine) {
  (void)self;
  (void)other;
  RValueAssignReal(&result, -1.0);
  if (argc < 5 || argc != Arg_GetInt32(args, 4) + 5) {
    Error_Raise("Wrong number of arguments to external_define()");
    return;
  }
  const int32_t n = argc - 5;
  if (n > DLL_MAX_ARGUMENTS) {
    Error_Raise("DLL functions can have at most 16 arguments");
    return;
  }
  int32_t flags[DLL_MAX_ARGUMENTS] = {};
  bool anyText = false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t type = Arg_GetInt32(args, 5 + i);
    flags[i] = type == 1;
    anyText = anyText || type != 0;
  }
  if (n > DLL_MAX_TEXT_ARGUMENTS && anyText) {
    Error_Raise("DLL functions with more than 4 arguments cannot have string arguments");
    return;
  }
  const int32_t index = DLL_Define(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), n, flags,
                                   Arg_GetInt32(args, 3) == 1);
  RValueAssignReal(&result, index);
  if (index == -1) Error_Raise("Error defining an external function.");
}

EXTENSION_BUILTIN(F_ExternalCall) {
  if (argc < 1) {
    RValueAssignReal(&result, -1.0);
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  if (index < 0) {
    RValueAssignReal(&result, -1.0);
    return;
  }
  DLL_Call(self, other, index, argc - 1, args + 1, &result);
}

EXTENSION_BUILTIN(F_ExternalFree) {
  (void)self;
  (void)other;
  (void)result;
  if (argc < 1) return;
  DLL_Free(Arg_GetString(args, 0));
}

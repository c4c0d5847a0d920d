// The extension option built-ins and the external-call built-ins, registered by the misc family.
#pragma once

struct RValue;
class KXObjectBase;

#define EXTENSION_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

EXTENSION_BUILTIN(F_ExtensionExists);
EXTENSION_BUILTIN(F_ExtensionGetOptionCount);
EXTENSION_BUILTIN(F_ExtensionGetOptionNames);
EXTENSION_BUILTIN(F_ExtensionGetOptions);
EXTENSION_BUILTIN(F_ExtensionGetOptionValue);
EXTENSION_BUILTIN(F_ExternalDefine);
EXTENSION_BUILTIN(F_ExternalCall);
EXTENSION_BUILTIN(F_ExternalFree);

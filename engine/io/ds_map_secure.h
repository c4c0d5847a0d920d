// Map secure save: a map's JSON text in base64 behind a tag of the machine that wrote it, in
// a file of the save area or in a buffer; a load succeeds only on the same machine.
#pragma once

#include "engine/core/tsl_function.h"

constexpr int DS_MAP_SECURE_KEY_LENGTH = 80;

// The machine tag: 80 lower-case hexadecimal digits and a zero byte.
void DsMap_SecureKey(char out[DS_MAP_SECURE_KEY_LENGTH + 1]);
// True when the first 80 bytes of data (size bytes) are this machine's tag.
bool DsMap_SecureKeyMatches(const char* data, long long size);

#define DS_SECURE_BUILTIN_DECL(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

DS_SECURE_BUILTIN_DECL(F_DsMapSecureSave);
DS_SECURE_BUILTIN_DECL(F_DsMapSecureLoad);
DS_SECURE_BUILTIN_DECL(F_DsMapSecureLoadBuffer);
DS_SECURE_BUILTIN_DECL(F_DsMapSecureSaveBuffer);

#undef DS_SECURE_BUILTIN_DECL

// Puts the four built-ins above in the places Ds_RegisterBuiltins keeps for them; run after it.
void DsMapSecure_RegisterBuiltins();

// Map secure save: the machine tag, the stored form (tag, then base64 of the JSON text and
// its zero byte) and the four built-ins over save-area files and buffers.
#include "engine/io/ds_map_secure.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/file_access.h"
#include "engine/io/json.h"
#include "engine/io/machine_identity.h"
#include "engine/lib/base64.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/digest.h"

#define DS_SECURE_BUILTIN(name)                                                              \
  void name([[maybe_unused]] RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

void SetReal(RValue& result, double d) {
  RValueAssignReal(&result, d);
  result.flags = 0;
}

// Tag, then base64 of the map's JSON text ("{ }" for no map) with its zero byte.
std::string SecureForm(int32_t mapIndex) {
  char tag[DS_MAP_SECURE_KEY_LENGTH + 1];
  DsMap_SecureKey(tag);
  char* json = nullptr;
  DsMap_ToJsonText(mapIndex, &json);
  const char* text = json ? json : "{ }";
  const int32_t n = static_cast<int32_t>(std::strlen(text)) + 1;
  std::vector<char> b64(static_cast<size_t>(4 * ((static_cast<int64_t>(n) + 2) / 3) + 1));
  base64_encode(text, n, b64.data(), static_cast<int32_t>(b64.size()));
  VN_FREE(json);
  return std::string(tag) + b64.data();
}

// The map made from what follows a matching tag, or -1.
int32_t LoadFrom(const char* data, int64_t size) {
  if (!DsMap_SecureKeyMatches(data, size)) return -1;
  const std::string b64(data + DS_MAP_SECURE_KEY_LENGTH, static_cast<size_t>(size - DS_MAP_SECURE_KEY_LENGTH));
  const int32_t decoded = base64_decoded_size(b64.c_str());
  if (decoded <= 0) return -1;
  std::vector<char> json(static_cast<size_t>(decoded) + 1, '\0');
  base64_decode(b64.c_str(), static_cast<int32_t>(json.size()), json.data(), true);
  return JsonText_ToDsMap(json.data(), -1);  // the text ends at its zero byte
}

std::string HexOf(const std::string& message) {
  char hex[41];
  Sha1_HexOf(message.data(), message.size(), hex);
  return hex;
}

}  // namespace

void DsMap_SecureKey(char out[DS_MAP_SECURE_KEY_LENGTH + 1]) {
  char* identity = MachineIdentity_Get();
  const std::string id = identity ? identity : "NOT SUPPORTED";
  VN_FREE(identity);
  // Two digests of the identity under different labels make the 80 digits.
  const std::string tag = HexOf("ds_map secure tag 1:" + id) + HexOf("ds_map secure tag 2:" + id);
  std::memcpy(out, tag.c_str(), DS_MAP_SECURE_KEY_LENGTH);
  out[DS_MAP_SECURE_KEY_LENGTH] = '\0';
}

bool DsMap_SecureKeyMatches(const char* data, long long size) {
  if (!data || size < DS_MAP_SECURE_KEY_LENGTH) return false;
  char tag[DS_MAP_SECURE_KEY_LENGTH + 1];
  DsMap_SecureKey(tag);
  bool same = true;
  for (int i = 0; i < DS_MAP_SECURE_KEY_LENGTH; i += 8) same = std::strncmp(data + i, tag + i, 8) == 0 && same;
  return same;
}

DS_SECURE_BUILTIN(F_DsMapSecureSave) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  const std::string form = SecureForm(index);
  LoadSave_WriteSaveFile(name, form.data(), form.size());  // a failed write stays silent
}

DS_SECURE_BUILTIN(F_DsMapSecureSaveBuffer) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  const std::string form = SecureForm(index);
  RValue text;
  text.flags = 0;
  RValueInitString(&text, form.c_str());
  SetReal(result, Buffer_WriteValue(buffer, buffer_text, &text));
  RValueDestroy(&text);
}

DS_SECURE_BUILTIN(F_DsMapSecureLoad) {
  SetReal(result, -1.0);
  if (!Builtin_HasArgs(argc, 1)) return;
  int64_t size = 0;
  void* data = LoadSave_ReadSaveFile(Arg_GetString(args, 0), &size);
  if (!data) return;
  const int32_t map = LoadFrom(static_cast<const char*>(data), size);
  VN_FREE(data);
  SetReal(result, map);
}

DS_SECURE_BUILTIN(F_DsMapSecureLoadBuffer) {
  SetReal(result, -1.0);
  if (!Builtin_HasArgs(argc, 1)) return;
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer || buffer->size <= 0) return;
  std::vector<char> bytes(DS_MAP_SECURE_KEY_LENGTH);
  if (buffer->ReadBytes(bytes.data(), 1, DS_MAP_SECURE_KEY_LENGTH) != DS_MAP_SECURE_KEY_LENGTH ||
      !DsMap_SecureKeyMatches(bytes.data(), DS_MAP_SECURE_KEY_LENGTH))
    return;
  const int64_t at = buffer->type == buffer_wrap ? buffer->position % buffer->size : buffer->position;
  const int64_t left = buffer->size - at;
  bytes.resize(static_cast<size_t>(DS_MAP_SECURE_KEY_LENGTH + left));
  const int64_t n = buffer->ReadBytes(bytes.data() + DS_MAP_SECURE_KEY_LENGTH, 1, left);
  SetReal(result, LoadFrom(bytes.data(), DS_MAP_SECURE_KEY_LENGTH + n));
}

void DsMapSecure_RegisterBuiltins() {
  Function_ReplaceByName("ds_map_secure_save", F_DsMapSecureSave);
  Function_ReplaceByName("ds_map_secure_load", F_DsMapSecureLoad);
  Function_ReplaceByName("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer);
  Function_ReplaceByName("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer);
}

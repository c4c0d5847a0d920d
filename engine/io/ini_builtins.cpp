// INI built-ins: open, close, read, write, exists and delete on the scripts' one open INI.
#include "engine/io/ini_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/io/ini_file.h"
#include "engine/lib/builtin_arg_count.h"

namespace {

IniFile* s_Open = nullptr;

#define INI_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, int argc, RValue* args)

// Builds the open INI's text, writes it when named and changed, frees the INI; the text or null.
char* CloseOpen() {
  if (!s_Open) return nullptr;
  uint32_t length = 0;
  char* text = s_Open->BuildText(&length);
  s_Open->Flush();
  delete s_Open;
  s_Open = nullptr;
  return text;
}

bool NeedOpen(const char* message) {
  if (s_Open) return true;
  Error_Raise("%s", message);
  return false;
}

constexpr const char* kRead = "Trying to read from undefined INI file";
constexpr const char* kWrite = "Trying to write to undefined INI file";
constexpr const char* kChange = "Trying to change undefined INI file";

INI_BUILTIN(F_IniOpen) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name || !*name) return;
  VN_FREE(CloseOpen());
  s_Open = new IniFile(name);
}

INI_BUILTIN(F_IniOpenFromString) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* text = Arg_GetString(args, 0);
  VN_FREE(CloseOpen());
  s_Open = new IniFile(text ? text : "", text ? static_cast<uint32_t>(std::strlen(text)) : 0u);
}

INI_BUILTIN(F_IniClose) {
  (void)argc;
  (void)args;
  char* text = CloseOpen();
  RValueSetString(&result, text ? text : "");
  VN_FREE(text);
}

INI_BUILTIN(F_IniReadString) {
  RValueSetString(&result, "");
  if (!Builtin_HasArgs(argc, 3) || !NeedOpen(kRead)) return;
  if (const char* v = s_Open->Read(Arg_GetString(args, 0), Arg_GetString(args, 1))) {
    RValueSetString(&result, v);
    return;
  }
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  RValueAppendText(&write, &start, &capacity, &args[2]);
  RValueSetString(&result, start ? start : "");
  VN_FREE(start);
}

INI_BUILTIN(F_IniReadReal) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 3) || !NeedOpen(kRead)) return;
  if (const char* v = s_Open->Read(Arg_GetString(args, 0), Arg_GetString(args, 1))) {
    RValueAssignReal(&result, std::atof(v));
    return;
  }
  RValueAssignReal(&result, Arg_GetReal(args, 2));
}

INI_BUILTIN(F_IniWriteString) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 3) || !NeedOpen(kWrite)) return;
  s_Open->Set(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2));
}

INI_BUILTIN(F_IniWriteReal) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 3) || !NeedOpen(kWrite)) return;
  char number[512];
  std::snprintf(number, sizeof number, "%f", Arg_GetReal(args, 2));
  s_Open->Set(Arg_GetString(args, 0), Arg_GetString(args, 1), number);
}

INI_BUILTIN(F_IniKeyExists) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2) || !NeedOpen(kRead)) return;
  RValueAssignReal(&result, s_Open->Find(Arg_GetString(args, 0), Arg_GetString(args, 1)) ? 1 : 0);
}

INI_BUILTIN(F_IniSectionExists) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1) || !NeedOpen(kRead)) return;
  RValueAssignReal(&result, s_Open->FindSection(Arg_GetString(args, 0)) ? 1 : 0);
}

INI_BUILTIN(F_IniKeyDelete) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2) || !NeedOpen(kChange)) return;
  s_Open->DeleteKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
}

INI_BUILTIN(F_IniSectionDelete) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1) || !NeedOpen(kChange)) return;
  s_Open->DeleteSection(Arg_GetString(args, 0));
}

}  // namespace

void Ini_RegisterBuiltins() {
  Function_Add("ini_open", F_IniOpen, 1);
  Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
  Function_Add("ini_close", F_IniClose, 0);
  Function_Add("ini_read_string", F_IniReadString, 3);
  Function_Add("ini_read_real", F_IniReadReal, 3);
  Function_Add("ini_write_string", F_IniWriteString, 3);
  Function_Add("ini_write_real", F_IniWriteReal, 3);
  Function_Add("ini_key_exists", F_IniKeyExists, 2);
  Function_Add("ini_section_exists", F_IniSectionExists, 1);
  Function_Add("ini_key_delete", F_IniKeyDelete, 2);
  Function_Add("ini_section_delete", F_IniSectionDelete, 1);
}

void Ini_CloseWithoutSaving() {
  delete s_Open;
  s_Open = nullptr;
}

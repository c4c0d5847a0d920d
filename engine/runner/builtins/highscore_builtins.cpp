// The high-score built-ins over the table, and "hiscore.dat" read and written through the
// file layer's save area.
#include "engine/runner/builtins/highscore_builtins.h"

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/file_access.h"
#include "engine/platform/highscore.h"

void (*g_HighScoreDraw)(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;

namespace {

constexpr const char* kFileName = "hiscore.dat";

#define HS_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }

HS_FN(Clear) {
  (void)result;
  (void)args;
  (void)argc;
  HighScore_Clear();
}
HS_FN(Add) {
  (void)result;
  HighScore_Add(argc > 0 ? Arg_GetString(args, 0) : "", I(args, argc, 1));
}
HS_FN(Name) {
  const char* name = HighScore_Name(I(args, argc, 0));
  RValueFree(&result);
  RValueInitString(&result, name ? name : "");
}
HS_FN(Value) {
  RValueFree(&result);
  RValueFromReal(&result, HighScore_Value(I(args, argc, 0)));
}
HS_FN(Draw) {
  (void)result;
  if (g_HighScoreDraw) g_HighScoreDraw(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3));
}

}  // namespace

void HighScoreBuiltins_Register() {
  Function_Add("highscore_clear", Clear, 0);
  Function_Add("highscore_add", Add, 2);
  Function_Add("highscore_name", Name, 1);
  Function_Add("highscore_value", Value, 1);
  Function_Add("draw_highscore", Draw, 4);
  HighScore_Clear();
}

void HighScore_Load() {
  HighScore_Clear();
  int64_t size = 0;
  void* block = LoadSave_ReadSaveFile(kFileName, &size);
  HighScore_Parse(static_cast<const uint8_t*>(block), block && size > 0 ? static_cast<size_t>(size) : 0);
  VN_FREE(block);
}

void HighScore_Save() {
  if (!HighScore_Changed()) return;
  const std::vector<uint8_t> image = HighScore_Serialise();
  if (LoadSave_WriteSaveFile(kFileName, image.data(), image.size())) HighScore_SetChanged(false);
}

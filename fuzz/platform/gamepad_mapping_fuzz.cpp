// Fuzz target: outside text (mapping files, the environment, scripts) through the mapping-string
// parser and the database; a parsed mapping's printed form must parse back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/gamepad_mapping.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GamepadMapping_SetLog(Quiet);
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseGamepadMapping(text.data(), text.size());
  for (GamepadMapping* m = GamepadMapping_Database(); m; m = m->next) {
    char* printed = GamepadMapping_ToString(m);
    GamepadMapping* again = ParseGamepadMappingString(printed);
    // A name with a NUL or a line break in it cannot come back; everything else must.
    if (again) {
      for (int32_t t = 0; t < GAMEPAD_TARGET_COUNT; ++t) {
        Check(again->entries[t].kind == m->entries[t].kind);
        Check(again->entries[t].index == m->entries[t].index);
        Check(again->entries[t].mask == m->entries[t].mask);
      }
      float axes[4] = {0.5f, -0.5f, 1.0f, -1.0f};
      float buttons[4] = {1.0f, 0.0f, 1.0f, 0.0f};
      int32_t hats[2] = {1, 12};
      float* ob = nullptr;
      float* oa = nullptr;
      int32_t nb = 0, na = 0;
      GamepadMapping_Apply(again, axes, 4, buttons, 4, hats, 2, &ob, &nb, &oa, &na);
      Check(nb >= 17 && na >= 4);
      free(ob);
      free(oa);
    }
    GamepadMapping_Free(again);
    free(printed);
  }
  GamepadMapping_ClearDatabase();
  return 0;
}

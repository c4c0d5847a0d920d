// Fuzz target: input scripts. Any text is either read into events that all name a frame from
// 1, a known kind and in-range slots, buttons and axes, in frame order, or refused with the
// line that broke it and nothing kept.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/harness/input_script.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  using vnharness::ScriptedInput;
  std::vector<ScriptedInput> events;
  std::string error;
  if (!vnharness::InputScript_Parse(std::string(reinterpret_cast<const char*>(data), size), &events, &error)) {
    Check(events.empty());
    Check(error.rfind("line ", 0) == 0);
    return 0;
  }
  int64_t last = 1;
  for (const ScriptedInput& e : events) {
    Check(e.frame >= last && e.frame <= vnharness::kScriptMaxFrame);
    last = e.frame;
    Check(e.kind >= ScriptedInput::KEY_DOWN && e.kind <= ScriptedInput::PAD_AXIS);
    Check(e.slot >= 0 && e.slot < vnharness::kScriptPadSlots);
    switch (e.kind) {
      case ScriptedInput::KEY_DOWN:
      case ScriptedInput::KEY_UP:
      case ScriptedInput::KEY_REPEAT: Check(e.code >= 1 && e.code <= 255); break;
      case ScriptedInput::MOUSE_DOWN:
      case ScriptedInput::MOUSE_UP: Check(e.code >= 1 && e.code <= 3); break;
      case ScriptedInput::PAD_BUTTON_DOWN:
      case ScriptedInput::PAD_BUTTON_UP: Check(e.code >= 0 && e.code < vnharness::kScriptPadButtons); break;
      case ScriptedInput::PAD_AXIS:
        Check(e.code >= 0 && e.code < vnharness::kScriptPadAxes);
        Check(std::isfinite(e.value) && e.value >= -1.0f && e.value <= 1.0f);
        break;
      default: break;
    }
  }
  return 0;
}

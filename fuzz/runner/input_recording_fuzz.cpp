// Fuzz target: input recordings from untrusted bytes. The first byte picks the reader: 0 the
// script recorder's layout (compressed here first), 1 a recording file as saved (compressed),
// 2 frames of the "-playback" file.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/random.h"
#include "engine/io/async_requests.h"
#include "engine/platform/input_recording.h"
#include "engine/platform/input_state.h"
#include "engine/runner/input/input_recorder.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whatever was played, the state stays inside what the queries index.
void CheckState() {
  static InputSnapshot s;
  IO_CaptureSnapshot(&s);
  Check(s.lastKey >= 0 && s.lastKey < INPUT_KEY_COUNT && s.currentKey >= 0 && s.currentKey < INPUT_KEY_COUNT);
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d)
    Check(s.button[d] >= 0 && s.button[d] <= INPUT_BUTTON_COUNT && s.lastButton[d] >= 0 &&
          s.lastButton[d] <= INPUT_BUTTON_COUNT);
  Check(UTF32_Length(s.text) <= KEYBOARD_STRING_MAX);
}

void PlayRecording(const uint8_t* bytes, size_t size) {
  InputRecorder_Reset();
  const bool loaded = InputRecorder_LoadBytes(bytes, size);
  Check(g_RandomState.index < 16);  // the generator indexes its words with it
  if (!loaded) {
    Check(!InputRecorder_Playing());
    return;
  }
  InputRecorder_StartPlayback();
  for (int i = 0; i < 4096 && InputRecorder_Playing(); ++i) InputRecorder_PlayFrame();
  CheckState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    IO_Init();
    ready = true;
  }
  IO_Clear();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode == 0) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(length);
    if (compress(packed.data(), &length, data, static_cast<uLong>(size)) == Z_OK) PlayRecording(packed.data(), length);
  } else if (mode == 1) {
    PlayRecording(data, size);
  } else {
    static InputSnapshot s;
    for (size_t at = 0; at + INPUT_FRAME_BYTES <= size; at += INPUT_FRAME_BYTES) {
      IO_CaptureSnapshot(&s);
      if (InputFrame_Decode(data + at, &s)) IO_ApplySnapshot(s);
      CheckState();
    }
  }
  HttpRequests_DropAll();  // the end-of-playback events
  return 0;
}

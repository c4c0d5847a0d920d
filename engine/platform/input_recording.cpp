// The input file recorder and the frame record it reads and writes.
#include "engine/platform/input_recording.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"

namespace {

FILE* s_File = nullptr;
bool s_Recording = false;
bool s_Playing = false;

struct Writer {
  uint8_t* p;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) *p++ = b[i] ? 1 : 0;
  }
};

struct Reader {
  const uint8_t* p;
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  void Bytes(uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) b[i] = *p++ ? 1 : 0;
  }
};

// What Input_OnChar can have put into the string.
bool TypedCharacter(uint32_t c) { return c >= 32 && c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF); }

}  // namespace

void InputFrame_Encode(const InputSnapshot& in, uint8_t out[INPUT_FRAME_BYTES]) {
  Writer w{out};
  w.S32(in.lastChar);
  for (int32_t i = 0; i <= KEYBOARD_STRING_MAX; ++i) w.U32(i == KEYBOARD_STRING_MAX ? 0 : in.text[i]);
  w.S32(in.lastKey);
  w.S32(in.currentKey);
  w.Bytes(in.held, INPUT_KEY_COUNT);
  w.Bytes(in.released, INPUT_KEY_COUNT);
  w.Bytes(in.pressed, INPUT_KEY_COUNT);
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) w.S32(in.lastButton[d]);
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) w.S32(in.button[d]);
  w.Bytes(&in.mouseHeld[0][0], sizeof in.mouseHeld);
  w.Bytes(&in.mouseReleased[0][0], sizeof in.mouseReleased);
  w.Bytes(&in.mousePressed[0][0], sizeof in.mousePressed);
  w.Bytes(in.wheelUp, INPUT_DEVICE_COUNT);
  w.Bytes(in.wheelDown, INPUT_DEVICE_COUNT);
  w.S32(in.screenX);
  w.S32(in.screenY);
  w.S32(in.frameMouseX);
  w.S32(in.frameMouseY);
}

bool InputFrame_Decode(const uint8_t in[INPUT_FRAME_BYTES], InputSnapshot* out) {
  static InputSnapshot s;  // 5 KB: kept off the stack
  s = *out;
  Reader r{in};
  s.lastChar = r.S32();
  bool terminated = false;
  for (int32_t i = 0; i <= KEYBOARD_STRING_MAX; ++i) {
    const uint32_t c = r.U32();
    if (terminated) continue;  // what follows the terminator is never looked at
    if (c == 0) {
      terminated = true;
      s.text[i] = 0;
    } else if (i == KEYBOARD_STRING_MAX || !TypedCharacter(c)) {
      return false;
    } else {
      s.text[i] = c;
    }
  }
  s.lastKey = r.S32();
  s.currentKey = r.S32();
  if (s.lastKey < 0 || s.lastKey >= INPUT_KEY_COUNT || s.currentKey < 0 || s.currentKey >= INPUT_KEY_COUNT)
    return false;
  r.Bytes(s.held, INPUT_KEY_COUNT);
  r.Bytes(s.released, INPUT_KEY_COUNT);
  r.Bytes(s.pressed, INPUT_KEY_COUNT);
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) s.lastButton[d] = r.S32();
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) s.button[d] = r.S32();
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d)
    if (s.lastButton[d] < 0 || s.lastButton[d] > INPUT_BUTTON_COUNT || s.button[d] < 0 ||
        s.button[d] > INPUT_BUTTON_COUNT)
      return false;
  r.Bytes(&s.mouseHeld[0][0], sizeof s.mouseHeld);
  r.Bytes(&s.mouseReleased[0][0], sizeof s.mouseReleased);
  r.Bytes(&s.mousePressed[0][0], sizeof s.mousePressed);
  r.Bytes(s.wheelUp, INPUT_DEVICE_COUNT);
  r.Bytes(s.wheelDown, INPUT_DEVICE_COUNT);
  s.screenX = r.S32();
  s.screenY = r.S32();
  s.frameMouseX = r.S32();
  s.frameMouseY = r.S32();
  s.deviceX[0] = s.frameMouseX;
  s.deviceY[0] = s.frameMouseY;
  *out = s;
  return true;
}

void InputFile_Open() {
  const char* playback = g_RunnerOptions.playbackFile;
  const char* record = g_RunnerOptions.recordFile;
  if ((!playback || !*playback) && (!record || !*record)) return;
  InputFile_Close();
  const bool play = playback && *playback;
  s_File = std::fopen(play ? playback : record, play ? "rb" : "w+b");
  if (!s_File) {
    if (g_DebugConsole) g_DebugConsole->Output("Unable to open input file %s\n", play ? playback : record);
    return;
  }
  std::setvbuf(s_File, nullptr, _IONBF, 0);
  s_Playing = play;
  s_Recording = !play;
}

void InputFile_Close() {
  if (s_File) std::fclose(s_File);
  s_File = nullptr;
  s_Recording = s_Playing = false;
}

bool InputFile_Recording() { return s_Recording && s_File; }
bool InputFile_Playing() { return s_Playing && s_File; }

void InputFile_WriteFrame() {
  if (!InputFile_Recording()) return;
  static InputSnapshot snapshot;
  static uint8_t bytes[INPUT_FRAME_BYTES];
  IO_CaptureSnapshot(&snapshot);
  InputFrame_Encode(snapshot, bytes);
  if (std::fwrite(bytes, 1, sizeof bytes, s_File) != sizeof bytes && g_DebugConsole)
    g_DebugConsole->Output("Unable to write input frame\n");
  std::fflush(s_File);
}

void InputFile_ReadFrame() {
  if (!InputFile_Playing()) return;
  static uint8_t bytes[INPUT_FRAME_BYTES];
  static InputSnapshot snapshot;
  const long at = std::ftell(s_File);
  const size_t got = std::fread(bytes, 1, sizeof bytes, s_File);
  if (got != sizeof bytes) {
    // A cut-off frame is never applied; its bytes stay for nobody to read again.
    if (got > 0 && at >= 0) std::fseek(s_File, at, SEEK_SET);
    return;
  }
  IO_CaptureSnapshot(&snapshot);
  if (!InputFrame_Decode(bytes, &snapshot)) {
    if (g_DebugConsole) g_DebugConsole->Output("Input playback frame is damaged, playback ends\n");
    // Input stays as the last good frame left it; live input takes over from the next frame.
    InputFile_Close();
    return;
  }
  IO_ApplySnapshot(snapshot);
}

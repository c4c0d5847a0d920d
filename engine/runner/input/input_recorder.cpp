// The script recorder behind zrq_record_input_playback, zrq_save_input_playback and
// zrq_input_playback.
#include "engine/runner/input/input_recorder.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/io/file_access.h"
#include "engine/lib/buffer.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/platform/input_state.h"

namespace {

constexpr int32_t kDeviceValues = 21;
constexpr int32_t kKeyValues = 2 + 3 * INPUT_KEY_COUNT + 3;
constexpr size_t kHeaderFixedBytes = 4 * (3 + 16 + 3);
constexpr size_t kFrameCountAt = 4 * (3 + 16 + 1);
constexpr int64_t kPlaybackLimit = 256 << 20;  // the largest recording inflated
constexpr int32_t kAsyncSystemSubtype = 75;

struct Recorder {
  bool recording = false;
  bool playing = false;
  bool haveRecord = false;
  std::vector<uint8_t> record;
  int32_t framesRecorded = 0;
  int32_t flags = 0;
  bool havePlay = false;
  std::vector<uint8_t> play;
  size_t playAt = 0;
  int32_t playFlags = 0;
  int32_t framesPlayed = 0;
  std::string header;
};
Recorder s_Rec;

void Debug(const char* format, int32_t value = 0) {
  if (g_DebugConsole) g_DebugConsole->Output(format, value);
}

void PutS32(std::vector<uint8_t>* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int32_t DeviceCount(int32_t flags) {
  if (flags & INPUT_RECORD_ALL_DEVICES) return INPUT_DEVICE_COUNT;
  return (flags & INPUT_RECORD_DEVICE0) ? 1 : 0;
}

size_t FrameBytes(int32_t flags) {
  return 4u * static_cast<size_t>(DeviceCount(flags) * kDeviceValues + ((flags & INPUT_RECORD_KEYBOARD) ? kKeyValues : 0));
}

void WriteFrame(std::vector<uint8_t>* out, int32_t flags) {
  static InputSnapshot s;
  IO_CaptureSnapshot(&s);
  for (int32_t d = 0; d < DeviceCount(flags); ++d) {
    PutS32(out, s.deviceX[d]);
    PutS32(out, s.deviceY[d]);
    PutS32(out, s.lastButton[d]);
    PutS32(out, s.button[d]);
    for (int32_t b = 0; b < INPUT_BUTTON_COUNT; ++b) {
      PutS32(out, s.mouseHeld[d][b]);
      PutS32(out, s.mouseReleased[d][b]);
      PutS32(out, s.mousePressed[d][b]);
    }
    PutS32(out, s.wheelUp[d]);
    PutS32(out, s.wheelDown[d]);
  }
  if (!(flags & INPUT_RECORD_KEYBOARD)) return;
  PutS32(out, s.lastKey);
  PutS32(out, s.currentKey);
  for (int32_t k = 0; k < INPUT_KEY_COUNT; ++k) {
    PutS32(out, s.held[k]);
    PutS32(out, s.released[k]);
    PutS32(out, s.pressed[k]);
  }
  PutS32(out, s.anyPressedCarry);
  PutS32(out, s.anyReleasedCarry);
  PutS32(out, s.anyHeldCarry);
}

// One whole frame over the current state; false, applying nothing, for values no frame holds.
bool ReadFrame(const uint8_t* p, int32_t flags) {
  static InputSnapshot s;
  IO_CaptureSnapshot(&s);
  auto next = [&p]() {
    const auto v = static_cast<int32_t>(GetU32(p));
    p += 4;
    return v;
  };
  auto flag = [&next]() { return static_cast<uint8_t>(next() != 0); };
  auto button = [](int32_t b) { return b >= 0 && b <= INPUT_BUTTON_COUNT; };
  for (int32_t d = 0; d < DeviceCount(flags); ++d) {
    s.deviceX[d] = next();
    s.deviceY[d] = next();
    s.lastButton[d] = next();
    s.button[d] = next();
    if (!button(s.lastButton[d]) || !button(s.button[d])) return false;
    for (int32_t b = 0; b < INPUT_BUTTON_COUNT; ++b) {
      s.mouseHeld[d][b] = flag();
      s.mouseReleased[d][b] = flag();
      s.mousePressed[d][b] = flag();
    }
    s.wheelUp[d] = flag();
    s.wheelDown[d] = flag();
  }
  if (flags & INPUT_RECORD_KEYBOARD) {
    s.lastKey = next();
    s.currentKey = next();
    if (s.lastKey < 0 || s.lastKey >= INPUT_KEY_COUNT || s.currentKey < 0 || s.currentKey >= INPUT_KEY_COUNT)
      return false;
    for (int32_t k = 0; k < INPUT_KEY_COUNT; ++k) {
      s.held[k] = flag();
      s.released[k] = flag();
      s.pressed[k] = flag();
    }
    s.anyPressedCarry = flag();
    s.anyReleasedCarry = flag();
    s.anyHeldCarry = flag();
  }
  IO_ApplySnapshot(s);
  return true;
}

void EndPlayback() {
  Debug("Ending playback as we have reached the end of the buffer %d\n", static_cast<int32_t>(s_Rec.play.size()));
  s_Rec.playing = false;
  const DsMapPair type{"type", 0, "ReplayPlaybackStopped"};
  const int32_t map = DsMap_CreateFromPairList(&type, 1);
  if (map >= 0) AsyncEvent_Create(map, kAsyncSystemSubtype);
}

void FrameHook() {
  if (s_Rec.recording) InputRecorder_RecordFrame();
  else if (s_Rec.playing) InputRecorder_PlayFrame();
}

#define REC_BUILTIN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

REC_BUILTIN(F_RecordInputPlayback) {
  (void)result;
  if (Builtin_HasArgs(argc, 1)) InputRecorder_StartRecording(Arg_GetInt32(args, 0));
}
REC_BUILTIN(F_SaveInputPlayback) {
  (void)result;
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (name) InputRecorder_Save(name);
}
REC_BUILTIN(F_InputPlayback) {
  (void)result;
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name) return;
  InputRecorder_Load(name);
  InputRecorder_StartPlayback();
}

}  // namespace

void InputRecorder_StartRecording(int32_t flags) {
  if (s_Rec.playing) return Debug("Input already playing back, can't record\n");
  if (s_Rec.recording) return Debug("Input already recording, can't record\n");
  if (s_Rec.haveRecord) return Debug("Record buffer already set, can't record\n");
  s_Rec.record.clear();
  s_Rec.record.reserve(1024);
  s_Rec.haveRecord = true;
  s_Rec.recording = true;
  s_Rec.flags = flags;
  s_Rec.framesRecorded = 0;
  RandomState state;
  Random_SaveState(&state);
  PutS32(&s_Rec.record, INPUT_RECORDING_MAGIC);
  PutS32(&s_Rec.record, static_cast<int32_t>(state.seed));
  PutS32(&s_Rec.record, static_cast<int32_t>(state.index));
  for (uint32_t w : state.words) PutS32(&s_Rec.record, static_cast<int32_t>(w));
  PutS32(&s_Rec.record, 0);
  PutS32(&s_Rec.record, 0);  // the frame count, set when the recording is saved
  PutS32(&s_Rec.record, flags);
  s_Rec.record.insert(s_Rec.record.end(), s_Rec.header.begin(), s_Rec.header.end());
  s_Rec.record.push_back(0);
  s_Rec.framesPlayed = 0;
}

void InputRecorder_RecordFrame() {
  if (!s_Rec.recording) return Debug("Not recording, can't record frame\n");
  if (!s_Rec.haveRecord) return Debug("Unable to find RecordBuffer, can't record frame\n");
  ++s_Rec.framesRecorded;
  WriteFrame(&s_Rec.record, s_Rec.flags);
}

void InputRecorder_Save(const char* name) {
  s_Rec.recording = false;
  if (!s_Rec.haveRecord) return Debug("Unable to find RecordBuffer, can't save recording\n");
  const auto count = static_cast<uint32_t>(s_Rec.framesRecorded);
  for (int i = 0; i < 4; ++i) s_Rec.record[kFrameCountAt + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
  uLongf length = compressBound(static_cast<uLong>(s_Rec.record.size()));
  std::vector<uint8_t> packed(length);
  if (compress(packed.data(), &length, s_Rec.record.data(), static_cast<uLong>(s_Rec.record.size())) != Z_OK ||
      length == 0 || !LoadSave_WriteSaveFile(name, packed.data(), length))
    return Debug("Unable to Compress buffer\n");
  s_Rec.record.clear();
  s_Rec.haveRecord = false;
}

bool InputRecorder_LoadBytes(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
  int32_t length = 0;
  uint8_t* raw = Buffer_Inflate(bytes, static_cast<int32_t>(size), kPlaybackLimit, &length);
  if (!raw) return false;
  std::vector<uint8_t> play(raw, raw + length);
  MemoryManager_Free(raw);
  // Everything is checked before the generator or the recorder change.
  if (play.size() < 4) return false;
  const auto magic = static_cast<int32_t>(GetU32(play.data()));
  if (magic != INPUT_RECORDING_MAGIC) {
    if (g_DebugConsole) g_DebugConsole->Output("Version mismatch in input playback %d to %d \n", magic, INPUT_RECORDING_MAGIC);
    return false;
  }
  if (play.size() < kHeaderFixedBytes) return false;
  RandomState state;
  state.seed = GetU32(play.data() + 4);
  state.index = GetU32(play.data() + 8);
  for (int i = 0; i < 16; ++i) state.words[i] = GetU32(play.data() + 12 + 4 * i);
  if (state.index > 15) {
    Debug("Input playback has a broken random state\n");
    return false;
  }
  const auto frames = static_cast<int32_t>(GetU32(play.data() + kFrameCountAt));
  const auto flags = static_cast<int32_t>(GetU32(play.data() + kFrameCountAt + 4));
  const auto* text = play.data() + kHeaderFixedBytes;
  const void* end = std::memchr(text, 0, play.size() - kHeaderFixedBytes);
  if (!end) {
    Debug("Input playback header text is not terminated\n");
    return false;
  }
  // A count the frames that follow cannot hold is a damaged or hand-made recording.
  const size_t frameData = play.size() - (static_cast<size_t>(static_cast<const uint8_t*>(end) - play.data()) + 1);
  if (frames < 0 || static_cast<uint64_t>(frames) * FrameBytes(flags) > frameData) {
    Debug("Input playback claims %d frames its data does not hold\n", frames);
    return false;
  }
  Random_RestoreState(&state);
  s_Rec.header.assign(reinterpret_cast<const char*>(text));
  s_Rec.playAt = static_cast<size_t>(static_cast<const uint8_t*>(end) - play.data()) + 1;
  s_Rec.play = std::move(play);
  s_Rec.havePlay = true;
  s_Rec.playFlags = flags;
  s_Rec.framesPlayed = 0;
  Debug("Found input playback of %d frames \n", frames);
  return true;
}

void InputRecorder_Load(const char* name) {
  int64_t size = 0;
  void* file = LoadSave_ReadBundleFile(name, &size);
  if (!file) file = LoadSave_ReadSaveFile(name, &size);
  if (!file) {
    if (g_DebugConsole) g_DebugConsole->Output("Unable to load file unable to playback input %s\n", name);
    return;
  }
  InputRecorder_LoadBytes(static_cast<const uint8_t*>(file), size > 0 ? static_cast<size_t>(size) : 0);
  MemoryManager_Free(file);
}

void InputRecorder_StartPlayback() {
  if (s_Rec.playing) return Debug("Input already playing back\n");
  if (s_Rec.recording) return Debug("Input already recording, can't playback\n");
  s_Rec.playing = true;
}

void InputRecorder_PlayFrame() {
  if (s_Rec.recording) return Debug("Recording, can't playback frame\n");
  if (!s_Rec.havePlay) {
    s_Rec.playing = false;  // nothing will ever play
    return Debug("Unable to find PlayBuffer, can't playback frame\n");
  }
  const size_t frame = FrameBytes(s_Rec.playFlags);
  const size_t left = s_Rec.play.size() - s_Rec.playAt;
  // Ends where the recording's own end rule says, and never reads a frame cut short.
  if (s_Rec.playAt + 16 >= s_Rec.play.size() || left < frame) return EndPlayback();
  if (!ReadFrame(s_Rec.play.data() + s_Rec.playAt, s_Rec.playFlags)) {
    Debug("Input playback frame is damaged at frame %d\n", s_Rec.framesPlayed);
    return EndPlayback();
  }
  s_Rec.playAt += frame;
  ++s_Rec.framesPlayed;
}

bool InputRecorder_Recording() { return s_Rec.recording; }
bool InputRecorder_Playing() { return s_Rec.playing; }

void InputRecorder_Reset() { s_Rec = Recorder{}; }

void InputRecorder_RegisterBuiltins() {
  struct Body {
    const char* name;
    TSLBuiltinFn fn;
  };
  for (const Body& b : {Body{"zrq_record_input_playback", F_RecordInputPlayback},
                        Body{"zrq_save_input_playback", F_SaveInputPlayback},
                        Body{"zrq_input_playback", F_InputPlayback}})
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
  IO_SetRecorderFrameHook(FrameHook);
}

// Input recordings made by whole harness runs and played back by others: the "-record" and
// "-playback" file, and the script recorder with the random generator's state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/core/builtins.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/platform/input_recording.h"
#include "engine/platform/input_state.h"
#include "engine/io/file_access.h"
#include "engine/runner/input/input_recorder.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;
using vnharness::InputEvent;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "recording", "major_version": 2, "room_order": ["room_r"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_r", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_r", "instances": [{"object": "obj_r", "x": 0, "y": 0, "id": 100001}]}]
})";

KXObjectBase* s_Self = nullptr;

// A built-in's answer as text: numbers printed, strings as they are.
std::string Call(const char* name, const std::vector<RValue>& given = {}) {
  std::vector<RValue> args = given;
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(Function_FindBuiltIn(name), result, s_Self, s_Self, static_cast<int>(args.size()), args.data());
  std::string out;
  if (RValueKindOf(&result) == RVK_STRING) out = result.pRefString && result.pRefString->text ? result.pRefString->text : "";
  else if (RValueKindOf(&result) == RVK_NUMBER) out = std::to_string(result.val);
  RValueFree(&result);
  return out;
}
RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}
RValue Text(const char* t) {
  RValue v;
  RValueInitString(&v, t);
  return v;
}

// What a frame's scripts see of the input.
std::string Seen() {
  std::string s = IO_GetKeyboardString();
  for (int32_t k : {int32_t{'A'}, int32_t{'B'}, int32_t{32}}) {
    s += Call("keyboard_check", {Num(k)}) == "1.000000" ? " h" : " -";
    s += Call("keyboard_check_pressed", {Num(k)}) == "1.000000" ? "p" : "-";
    s += Call("keyboard_check_released", {Num(k)}) == "1.000000" ? "r" : "-";
  }
  s += " " + std::to_string(IO_DeviceX(0)) + "," + std::to_string(IO_DeviceY(0));
  s += Call("mouse_check_button", {Num(1)}) == "1.000000" ? " m" : " -";
  s += " key " + std::to_string(IO_GetCurrentKey());
  return s;
}

void QueueSomeInput(Harness* h) {
  using K = InputEvent;
  h->QueueInput(2, K::KEY_DOWN, 'A');
  h->QueueInput(2, K::CHAR, 'a');
  h->QueueInput(3, K::CHAR, 0xE9);
  h->QueueInput(4, K::KEY_DOWN, 'B');
  h->QueueInput(5, K::KEY_UP, 'B');
  h->QueueInput(5, K::MOUSE_MOVE, 0, 33, 44);
  h->QueueInput(6, K::MOUSE_DOWN, 1, 33, 44);
  h->QueueInput(7, K::KEY_UP, 'A');
  h->QueueInput(7, K::CHAR, 8);  // backspace
  h->QueueInput(8, K::MOUSE_UP, 1, 33, 44);
}

class InputRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    path = ::testing::TempDir() + "vn_input_recording_" + std::to_string(::getpid()) + ".bin";
  }
  void TearDown() override {
    std::remove(path.c_str());
    s_Self = nullptr;
  }
  Harness h;
  std::string path;
};

constexpr int64_t kFrames = 10;

TEST_F(InputRecording, AFileRecordedWithRecordPlaysBackTheSameInput) {
  std::vector<std::string> recorded, played;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    recorded.push_back(Seen());
  };
  QueueSomeInput(&h);
  h.RunGame(kFrames, "-record " + path);
  ASSERT_EQ(std::filesystem::file_size(path) % INPUT_FRAME_BYTES, 0u);
  EXPECT_GE(std::filesystem::file_size(path) / INPUT_FRAME_BYTES, static_cast<uintmax_t>(kFrames));

  h.input.clear();
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    played.push_back(Seen());
  };
  // Live input meanwhile is ignored.
  h.QueueInput(3, InputEvent::KEY_DOWN, 32);
  h.QueueInput(3, InputEvent::CHAR, 'z');
  h.RunGame(kFrames, "-playback " + path);
  ASSERT_EQ(recorded.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(played, recorded);
  EXPECT_EQ(recorded[3].rfind("a\xc3\xa9 h-- hp- ---", 0), 0u) << recorded[3];  // both characters, A held, B pressed
}

TEST_F(InputRecording, TheScriptRecorderRepeatsInputAndRandomDraws) {
  const std::string name = "vn_script_recording_" + std::to_string(::getpid()) + ".rec";
  InputRecorder_Reset();
  std::vector<std::string> first, second;
  std::vector<std::string> drawsFirst, drawsSecond;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      Call("randomize");
      Call("zrq_record_input_playback", {Num(INPUT_RECORD_DEVICE0 | INPUT_RECORD_KEYBOARD)});
    }
    drawsFirst.push_back(Call("irandom", {Num(1000000)}));
    if (h.frame > 1) first.push_back(Seen().substr(Seen().find(' ')));  // the string is not recorded
    if (h.frame == kFrames) {
      RValue n = Text(name.c_str());
      Call("zrq_save_input_playback", {n});
      RValueFree(&n);
    }
  };
  QueueSomeInput(&h);
  h.RunGame(kFrames);
  EXPECT_FALSE(InputRecorder_Recording());

  h.input.clear();
  h.debug.lines.clear();
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      Call("randomize");  // another seed, which the recording puts back
      RValue n = Text(name.c_str());
      Call("zrq_input_playback", {n});
      RValueFree(&n);
    }
    drawsSecond.push_back(Call("irandom", {Num(1000000)}));
    if (h.frame > 1 && h.frame <= kFrames) second.push_back(Seen().substr(Seen().find(' ')));
  };
  h.RunGame(kFrames + 3);
  drawsSecond.resize(drawsFirst.size());
  EXPECT_EQ(drawsSecond, drawsFirst);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(h.debug.Has("Found input playback of 9 frames \n"));
  EXPECT_FALSE(h.debug.StartingWith("Ending playback as we have reached the end of the buffer").empty());
  EXPECT_FALSE(InputRecorder_Playing());
}

TEST_F(InputRecording, ARecordingThatDoesNotCheckLeavesTheGeneratorAndPlaybackAlone) {
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame != 1) return;
    InputRecorder_Reset();
    RValue n = Text("no_such_recording.rec");
    Call("zrq_input_playback", {n});
    RValueFree(&n);
  };
  h.RunGame(2);
  EXPECT_TRUE(h.debug.Has("Unable to load file unable to playback input no_such_recording.rec\n"));
  EXPECT_TRUE(h.debug.Has("Unable to find PlayBuffer, can't playback frame\n"));
  EXPECT_FALSE(InputRecorder_Playing());
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& raw) {
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(length);
  EXPECT_EQ(compress(out.data(), &length, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(length);
  return out;
}
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out(1 << 20);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  out.resize(length);
  return out;
}

TEST_F(InputRecording, DamagedOrOversizedRecordingsAreRefusedWithTheirMessage) {
  const std::string name = "vn_damaged_recording_" + std::to_string(::getpid()) + ".rec";
  InputRecorder_Reset();
  std::vector<uint8_t> good;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) Call("zrq_record_input_playback", {Num(INPUT_RECORD_DEVICE0 | INPUT_RECORD_KEYBOARD)});
    if (h.frame == 4) {
      RValue n = Text(name.c_str());
      Call("zrq_save_input_playback", {n});
      RValueFree(&n);
      int64_t size = 0;
      void* file = LoadSave_ReadSaveFile(name.c_str(), &size);
      ASSERT_NE(file, nullptr);
      good.assign(static_cast<uint8_t*>(file), static_cast<uint8_t*>(file) + size);
      MemoryManager_Free(file);
    }
  };
  h.RunGame(4);
  ASSERT_FALSE(good.empty());
  const std::vector<uint8_t> raw = Unpack(good);
  auto withWord = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> r = raw;
    std::memcpy(r.data() + at, &value, 4);
    return Pack(r);
  };
  const size_t countAt = 4 * (3 + 16 + 1);
  std::vector<uint8_t> cutPacked(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> shortHeader = Pack(std::vector<uint8_t>(raw.begin(), raw.begin() + 40));
  std::vector<uint8_t> noText(raw.begin(), raw.begin() + 4 * (3 + 16 + 3));
  noText.insert(noText.end(), 3, 'a');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // null: refused without a line of its own
  };
  std::vector<Case> cases{
      {"the compressed file cut in half", cutPacked, nullptr},
      {"another version", withWord(0, 20818), "Version mismatch in input playback 20818 to 20817 \n"},
      {"a header cut short", shortHeader, nullptr},
      {"a random index past the generator", withWord(8, 16), "Input playback has a broken random state\n"},
      {"a header text without its end", Pack(noText), "Input playback header text is not terminated\n"},
      {"more frames than the data holds", withWord(countAt, 4), "Input playback claims 4 frames its data does not hold\n"},
      {"a negative frame count", withWord(countAt, 0xFFFFFFFFu), "Input playback claims -1 frames its data does not hold\n"},
      // Inflates past the cap on a recording's size.
      {"a recording past the size cap", Pack(std::vector<uint8_t>((256u << 20) + 1024u, 0)), nullptr},
  };
  uint32_t seedBefore = 0;
  h.debug.lines.clear();
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame != 1) return;
    Call("random_set_seed", {Num(4242)});
    seedBefore = static_cast<uint32_t>(std::stod(Call("random_get_seed")));
    for (const Case& c : cases) {
      EXPECT_FALSE(InputRecorder_LoadBytes(c.bytes.data(), c.bytes.size())) << c.what;
      if (c.message) {
        EXPECT_TRUE(h.debug.Has(c.message)) << c.what;
      }
      EXPECT_EQ(static_cast<uint32_t>(std::stod(Call("random_get_seed"))), seedBefore) << c.what;
    }
    InputRecorder_StartPlayback();
  };
  bool goodLoads = false;
  h.behaviour = [&, first = h.behaviour](int32_t e, KXObjectBase* self, KXObjectBase* other) {
    first(e, self, other);
    // The sound recording still loads, which shows the cases fail for their fault alone.
    if (h.frame == 3) goodLoads = InputRecorder_LoadBytes(good.data(), good.size());
  };
  h.RunGame(3);
  EXPECT_TRUE(h.debug.Has("Unable to find PlayBuffer, can't playback frame\n"));
  EXPECT_TRUE(goodLoads);
  EXPECT_EQ(h.debug.StartingWith("Found input playback of").size(), 1u);
  InputRecorder_Reset();
}

const char* kStoppedGame = R"({
  "header": {"bytecode_version": 17, "name": "stopped", "major_version": 2, "room_order": ["room_s"]},
  "code": [{"name": "system"}, {"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_s", "events": [{"type": "other", "subtype": 75, "code": "system"},
                                           {"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_s", "instances": [{"object": "obj_s", "x": 0, "y": 0, "id": 100001}]}]
})";

std::string AsyncType() {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return "<no map>";
  RValue k;
  k.flags = 0;
  RValueInitConstString(&k, "type");
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e || RValueKindOf(&e->value) != RVK_STRING) return "<missing>";
  return e->value.pRefString->text;
}

TEST(InputRecordingEnd, PlaybackEndsWithTheStoppedSystemEventOnce) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kStoppedGame, &error)) << error;
  const std::string name = "vn_stopped_recording_" + std::to_string(::getpid()) + ".rec";
  InputRecorder_Reset();
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (code != 1) return;
    if (h.frame == 1) Call("zrq_record_input_playback", {Num(INPUT_RECORD_DEVICE0)});
    if (h.frame == 4) {
      RValue n = Text(name.c_str());
      Call("zrq_save_input_playback", {n});
      RValueFree(&n);
    }
  };
  h.RunGame(4);
  std::vector<std::pair<int64_t, std::string>> events;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (code == 0 && AsyncType() == "ReplayPlaybackStopped") events.emplace_back(h.frame, AsyncType());
    if (code == 1 && h.frame == 1) {
      RValue n = Text(name.c_str());
      Call("zrq_input_playback", {n});
      RValueFree(&n);
    }
  };
  h.RunGame(10);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, "ReplayPlaybackStopped");
  EXPECT_GT(events[0].first, 2);
  EXPECT_FALSE(InputRecorder_Playing());
  InputRecorder_Reset();
}

}  // namespace

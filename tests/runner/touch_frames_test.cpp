// Virtual keys, gestures and input recording on the real runner: built-ins called from a
// harness game's events, saved games, gesture events with their maps, and recordings made and
// played back by whole runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/gestures.h"
#include "engine/platform/input_state.h"
#include "engine/platform/virtual_keys.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/input/input_recorder.h"
#include "engine/runner/input/virtual_key_builtins.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;
using vnharness::InputEvent;

KXObjectBase* s_Self = nullptr;

RValue Arg(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}
RValue Arg(const char* text) {
  RValue v;
  RValueInitString(&v, text);
  return v;
}

template <typename... A>
double Call(const char* name, A... values) {
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> args{Arg(values)...};
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(index, result, s_Self, s_Self, static_cast<int>(args.size()), args.data());
  const double v = RValueKindOf(&result) == RVK_NUMBER ? result.val : -98;
  RValueFree(&result);
  for (RValue& a : args) RValueFree(&a);
  return v;
}

double MapValue(int32_t map, const char* key) {
  const int32_t index = Function_FindBuiltIn("ds_map_find_value");
  RValue args[2] = {Arg(static_cast<double>(map)), Arg(key)};
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(index, result, s_Self, s_Self, 2, args);
  const double v = RValueKindOf(&result) == RVK_NUMBER ? result.val : -98;
  RValueFree(&result);
  RValueFree(&args[1]);
  return v;
}

// ---- virtual keys ----

const char* kKeysGame = R"({
  "header": {"bytecode_version": 17, "name": "vkeys", "major_version": 2, "room_order": ["room_k"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_k", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_k", "instances": [{"object": "obj_k", "x": 0, "y": 0, "id": 100001}]}]
})";

class TouchFrames : public ::testing::Test {
 protected:
  void Build(const char* game) {
    std::string error;
    ASSERT_TRUE(h.Build(game, &error)) << error;
  }
  void TearDown() override { s_Self = nullptr; }
  Harness h;
};

std::string KeyFlags(int32_t k) {
  return std::string(Call("keyboard_check", k) ? "h" : "-") + (Call("keyboard_check_pressed", k) ? "p" : "-") +
         (Call("keyboard_check_released", k) ? "r" : "-");
}

TEST_F(TouchFrames, AVirtualKeyAddedByAScriptActsAsItsKey) {
  Build(kKeysGame);
  std::map<int64_t, std::string> seen;
  double handle = 0, full = 0;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      handle = Call("virtual_key_add", 0, 0, 100, 100, 32);
      for (int i = 1; i < VIRTUAL_KEY_COUNT; ++i) Call("virtual_key_add", 200, 200, 10, 10, 65);
      full = Call("virtual_key_add", 0, 0, 1, 1, 66);
      Call("virtual_key_show", handle);
    }
    seen[h.frame] = KeyFlags(32);
  };
  // The mouse over the key stands for a touch.
  h.QueueInput(2, InputEvent::MOUSE_MOVE, 0, 50, 50);
  h.QueueInput(2, InputEvent::MOUSE_DOWN, 1, 50, 50);
  h.QueueInput(4, InputEvent::MOUSE_UP, 1, 50, 50);
  h.RunGame(5);
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(full, -1);
  EXPECT_EQ(seen[1], "---");
  EXPECT_EQ(seen[2], "-p-");
  EXPECT_EQ(seen[3], "h--");
  EXPECT_EQ(seen[4], "--r");
  EXPECT_EQ(seen[5], "---");
}

TEST_F(TouchFrames, AHandleOutsideTheTableIsAnError) {
  Build(kKeysGame);
  std::vector<std::string> messages;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame != 1) return;
    for (const char* name : {"virtual_key_hide", "virtual_key_show", "virtual_key_delete"})
      for (double handle : {0.0, 129.0, -3.0}) {
        try {
          Call(name, handle);
          messages.push_back("none");
        } catch (const KXTSLException& e) {
          messages.push_back(e.Message() ? e.Message() : "");
        }
      }
  };
  h.RunGame(1);
  ASSERT_EQ(messages.size(), 9u);
  for (const std::string& m : messages) EXPECT_NE(m.find("Illegal virtual key handle"), std::string::npos) << m;
}

std::vector<VirtualKeySlot> Table() {
  std::vector<VirtualKeySlot> t;
  for (int32_t i = 0; i < VirtualKey_SlotCount(); ++i) t.push_back(*VirtualKey_Slot(i));
  return t;
}
bool Same(const std::vector<VirtualKeySlot>& a, const std::vector<VirtualKeySlot>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VirtualKeySlot)) == 0;
}

TEST_F(TouchFrames, ASavedGameRoundTripsTheVirtualKeysAndAnotherVersionChangesNothing) {
  Build(kKeysGame);
  std::vector<VirtualKeySlot> saved, afterLoad, beforeBadLoad, afterBadLoad;
  double goodLoad = -1, badLoad = -1;
  int32_t good = -1, bad = -1;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame == 1) {
      Call("virtual_key_add", 1, 2, 3, 4, 32);
      const double shown = Call("virtual_key_add", 10, 20, 30, 40, 65);
      Call("virtual_key_show", shown);
      saved = Table();
      good = static_cast<int32_t>(Call("buffer_create", 1024, 1, 1));
      Call("game_save_buffer", good);
      // A copy whose input block names another version.
      IBuffer* g = Buffer_Get(good);
      bad = static_cast<int32_t>(Call("buffer_create", g->usedSize, 0, 1));
      IBuffer* b = Buffer_Get(bad);
      std::memcpy(b->data, g->data, static_cast<size_t>(g->usedSize));
      b->usedSize = g->usedSize;
      // The input block is the last one written: s32 852, s32 128 and the slots after.
      const int32_t block = g->usedSize - (8 + VIRTUAL_KEY_COUNT * 44);
      ASSERT_GT(block, 0);
      int32_t version = 0, count = 0;
      std::memcpy(&version, g->data + block, 4);
      std::memcpy(&count, g->data + block + 4, 4);
      ASSERT_EQ(version, 852);
      ASSERT_EQ(count, VIRTUAL_KEY_COUNT);
      const int32_t other = 853;
      std::memcpy(b->data + block, &other, 4);
      Call("virtual_key_delete", shown);
      goodLoad = Call("game_load_buffer", good);
    }
    if (h.frame == 3) {
      afterLoad = Table();
      Call("virtual_key_add", 50, 50, 5, 5, 66);
      beforeBadLoad = Table();
      badLoad = Call("game_load_buffer", bad);
    }
    if (h.frame == 5) afterBadLoad = Table();
  };
  h.RunGame(5);
  EXPECT_NE(goodLoad, 0);
  ASSERT_EQ(saved.size(), static_cast<size_t>(VIRTUAL_KEY_COUNT));
  EXPECT_EQ(saved[1].flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
  EXPECT_TRUE(Same(afterLoad, saved)) << "every slot back, the visible flag included";
  EXPECT_TRUE(Same(afterBadLoad, beforeBadLoad)) << "a block of another version changes nothing";
  (void)badLoad;
}

TEST(InputBlock, RefusesCountsPastTheTableAndBlocksCutShort) {
  VirtualKey_CreateTable();
  VirtualKey_Add(1, 2, 3, 4, 32);
  IBuffer written(64, buffer_grow, 1);
  IO_WriteState(&written);
  const std::vector<uint8_t> good(written.data, written.data + written.usedSize);
  struct Case {
    const char* what;
    size_t at;  // where an s32 is replaced, or the length to cut to
    int32_t value;
    bool cut;
  };
  const Case cases[] = {
      {"the version", 0, 853, false},     {"a count past the table", 4, 129, false},
      {"a negative count", 4, -1, false}, {"a slot number out of place", 8 + 44 + 2, 7, false},
      {"a block cut short", good.size() - 3, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.at);
    else if (c.at == 8 + 44 + 2) std::memcpy(bytes.data() + c.at, &c.value, 2);  // an s16
    else std::memcpy(bytes.data() + c.at, &c.value, 4);
    VirtualKey_DeleteAll();
    IBuffer b(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    b.usedSize = static_cast<int32_t>(bytes.size());
    EXPECT_FALSE(IO_CheckState(&b)) << c.what;
    b.Seek(0, 0);
    EXPECT_FALSE(IO_ReadState(&b)) << c.what;
    EXPECT_EQ(VirtualKey_Slot(0)->flags, 0) << c.what << ": the table is left alone";
  }
  IBuffer b(const_cast<uint8_t*>(good.data()), static_cast<int32_t>(good.size()), buffer_fixed, 1, false);
  b.usedSize = static_cast<int32_t>(good.size());
  EXPECT_TRUE(IO_CheckState(&b));
  EXPECT_EQ(b.position, static_cast<int32_t>(good.size())) << "the check reads past exactly one block";
  b.Seek(0, 0);
  EXPECT_TRUE(IO_ReadState(&b));
  EXPECT_EQ(VirtualKey_Slot(0)->key, 32);
  VirtualKey_FreeTable();
}

// ---- gestures ----

// obj_g has every global gesture event; its code index is the event's kind.
std::string GestureGame() {
  std::string code, events;
  for (int k = 0; k < GESTURE_EVENT_KINDS; ++k) {
    code += std::string(k ? ", " : "") + "{\"name\": \"g" + std::to_string(k) + "\"}";
    events += std::string(k ? ", " : "") + "{\"type\": \"gesture\", \"subtype\": " + std::to_string(64 + k) +
              ", \"code\": \"g" + std::to_string(k) + "\"}";
  }
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "gestures", "major_version": 2, "room_order": ["room_g"]},
  "code": [)") + code + R"(, {"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_g", "events": [)" + events + R"(, {"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_g", "speed": 60, "instances": [{"object": "obj_g", "x": 0, "y": 0, "id": 100001}]}]
})";
}

struct Delivered {
  int64_t frame;
  int32_t kind;
  int32_t keys;
  double tapcount, isflick, posX, rawposX;
};

TEST_F(TouchFrames, GestureEventsReachTheGlobalFormWithTheirMaps) {
  Build(GestureGame().c_str());
  std::vector<Delivered> got;
  std::vector<std::pair<int64_t, int32_t>> maps;
  int32_t checked = 0;
  double outside = 0;
  bool oldMapGone = true;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (code == GESTURE_EVENT_KINDS) {  // the step event, after this step's gesture pass
      outside = g_EventData;
      // Maps of earlier steps, looked at in a step that made none (slots are reused).
      bool madeNow = false;
      for (const auto& m : maps) madeNow = madeNow || m.first == h.frame;
      if (!madeNow) {
        for (const auto& m : maps) oldMapGone = oldMapGone && DsMap_Get(m.second) == nullptr;
        checked += maps.empty() ? 0 : 1;
        maps.clear();
      }
      return;
    }
    maps.emplace_back(h.frame, g_EventData);
    got.push_back({h.frame, code, static_cast<int32_t>(Call("ds_map_size", g_EventData)), MapValue(g_EventData, "tapcount"),
                   MapValue(g_EventData, "isflick"), MapValue(g_EventData, "posX"), MapValue(g_EventData, "rawposX")});
  };
  using K = InputEvent;
  // Two quick taps, then a drag held past the drag time and flicked away.
  h.QueueInput(2, K::MOUSE_MOVE, 0, 40, 50);
  h.QueueInput(2, K::MOUSE_DOWN, 1, 40, 50);
  h.QueueInput(3, K::MOUSE_UP, 1, 40, 50);
  h.QueueInput(4, K::MOUSE_DOWN, 1, 40, 50);
  h.QueueInput(5, K::MOUSE_UP, 1, 40, 50);
  h.QueueInput(20, K::MOUSE_MOVE, 0, 200, 200);
  h.QueueInput(20, K::MOUSE_DOWN, 1, 200, 200);
  for (int i = 1; i <= 3; ++i) h.QueueInput(32 + i, K::MOUSE_MOVE, 0, 200 + 6 * i, 200);
  h.QueueInput(36, K::MOUSE_UP, 1, 218, 200);
  h.RunGame(40);
  std::vector<int32_t> kinds;
  for (const auto& d : got) kinds.push_back(d.kind);
  ASSERT_EQ(kinds, (std::vector<int32_t>{GESTURE_TAP, GESTURE_TAP, GESTURE_DOUBLE_TAP, GESTURE_DRAG_START,
                                         GESTURE_DRAGGING, GESTURE_DRAGGING, GESTURE_DRAGGING, GESTURE_DRAG_END,
                                         GESTURE_FLICK}));
  EXPECT_EQ(got[0].keys, 21);  // a tap map carries its count
  EXPECT_EQ(got[0].tapcount, 1);
  EXPECT_EQ(got[1].tapcount, 2);
  EXPECT_EQ(got[2].keys, 20);  // a double tap carries none
  EXPECT_EQ(got[3].keys, 20);
  EXPECT_EQ(got[3].rawposX, 200);
  EXPECT_EQ(got[7].keys, 21);
  EXPECT_EQ(got[7].isflick, 1);
  EXPECT_EQ(got[8].keys, 20);
  EXPECT_EQ(got[0].posX, 40);  // a room without views: room and window agree
  EXPECT_EQ(outside, -1);
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(oldMapGone) << "a step's maps are gone by the next step";
}

TEST_F(TouchFrames, PinchAndRotateMapsHoldTwentyThreeKeys) {
  Build(GestureGame().c_str());
  std::map<int32_t, int32_t> keys;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (code < GESTURE_EVENT_KINDS && !keys.count(code)) keys[code] = static_cast<int32_t>(Call("ds_map_size", g_EventData));
  };
  using K = InputEvent;
  // The mouse and one touch move apart, then the touch circles the mouse.
  h.QueueInput(2, K::MOUSE_MOVE, 0, 200, 200);
  h.QueueInput(2, K::MOUSE_DOWN, 1, 200, 200);
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) Input_OnPointerDown(9, 300, 200);
    if (frame >= 3 && frame < 9) Input_OnPointerUpdate(9, 300 + 8 * static_cast<int32_t>(frame - 2), 200);
    if (frame >= 12 && frame < 40) {
      const double a = (90.0 + 3.0 * static_cast<double>(frame - 11)) / 57.29577951308232;
      Input_OnPointerUpdate(9, 200 + static_cast<int32_t>(std::lround(148 * std::sin(a))),
                            200 + static_cast<int32_t>(std::lround(148 * std::cos(a))));
    }
    if (frame == 40) Input_OnPointerUp(9, 0, 0);
  };
  h.RunGame(43);
  for (int32_t kind : {GESTURE_PINCH_START, GESTURE_PINCH_OUT, GESTURE_PINCH_END, GESTURE_ROTATE_START,
                       GESTURE_ROTATING, GESTURE_ROTATE_END}) {
    ASSERT_TRUE(keys.count(kind)) << "no event of kind " << kind;
    EXPECT_EQ(keys[kind], 23) << kind;
  }
}

TEST_F(TouchFrames, GestureSettingsReadBackInTheirUnits) {
  Build(kKeysGame);
  std::vector<double> got;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    s_Self = self;
    if (h.frame != 1) return;
    got.push_back(Call("gesture_get_drag_time"));
    Call("gesture_drag_time", 0.5);
    got.push_back(Call("gesture_get_drag_time"));
    Call("gesture_double_tap_time", 0.0000015);
    got.push_back(Call("gesture_get_double_tap_time"));
    Call("gesture_tap_count", 0);
    got.push_back(Call("gesture_get_tap_count"));
    Call("gesture_rotate_angle", 12.5);
    got.push_back(Call("gesture_get_rotate_angle"));
  };
  h.RunGame(1);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_DOUBLE_EQ(got[0], 0.16);
  EXPECT_DOUBLE_EQ(got[1], 0.5);
  EXPECT_DOUBLE_EQ(got[2], 0.000001);  // one whole microsecond
  EXPECT_EQ(got[3], 0);
  EXPECT_EQ(got[4], 12.5);
}

}  // namespace

// Gamepads through whole frames: virtual SDL devices raise "gamepad discovered" and "gamepad
// lost" for the system event, a restarted game hears of the pads still plugged in, and a
// joystick button fires the legacy joystick event.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "pads", "room_order": ["room_p"]},
  "code": [{"name": "system"}, {"name": "joy1"}, {"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_p", "events": [{"type": "other", "subtype": 75, "code": "system"},
                                           {"type": "mouse", "subtype": 21, "code": "joy1"},
                                           {"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_p", "instances": [{"object": "obj_p", "x": 0, "y": 0, "id": 100001}]}]
})";
constexpr int32_t kSystem = 0, kJoy1 = 1, kStep = 2;

std::string MapText(const char* key) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return "<no map>";
  RValue k;
  k.flags = 0;
  RValueInitConstString(&k, key);
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return "<missing>";
  if (RValueKindOf(&e->value) == RVK_STRING) return e->value.pRefString->text;
  return std::to_string(static_cast<int>(e->value.val));
}

double Call(const char* name, KXObjectBase* self, std::vector<double> numbers) {
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> args;
  for (double d : numbers) {
    RValue v;
    RValueFromReal(&v, d);
    args.push_back(v);
  }
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(index, result, self, self, static_cast<int>(args.size()), args.data());
  const double v = RValueKindOf(&result) == RVK_NUMBER || RValueKindOf(&result) == RVK_BOOL ? result.val : -98;
  RValueFree(&result);
  return v;
}

TEST(GamepadFrames, PadsComeAndGoAsSystemEventsAndJoystickButtonsFire) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  int controller = -1, joystick = -1;
  std::vector<std::string> system;
  std::vector<double> aHeld;
  bool restarted = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      // The raw joystick first, so that it is the legacy joystick 1.
      joystick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
      controller = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
    }
    if (frame == 4) {
      SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(controller)),
                                   SDL_CONTROLLER_BUTTON_A, 1);
      SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(joystick)), 0, 1);
    }
    if (frame == 6) SDL_JoystickDetachVirtual(controller);
    if (frame == 7) SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(joystick)), 0, 0);
  };
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kSystem && MapText("event_type").rfind("gamepad", 0) == 0)
      system.push_back(MapText("event_type") + " " + MapText("pad_index"));
    if (code == kStep && h.frame == 5) aHeld.push_back(Call("gamepad_button_check", self, {0, 0x8001}));
    if (code == kStep && h.frame == 5) aHeld.push_back(Call("gamepad_button_check_pressed", self, {0, 0x8001}));
    if (code == kStep && h.frame == 8 && !restarted) {
      restarted = true;
      Call("game_restart", self, {});
    }
  };
  h.RunGame(10);
  ASSERT_GE(controller, 0) << SDL_GetError();
  ASSERT_GE(joystick, 0) << SDL_GetError();
  EXPECT_EQ(aHeld, (std::vector<double>{1, 1}));
  EXPECT_EQ(system, (std::vector<std::string>{"gamepad discovered 0", "gamepad discovered 4", "gamepad lost 0",
                                              "gamepad discovered 4"}));
  std::vector<int64_t> joyFrames;
  for (const auto& e : h.events)
    if (e.code == kJoy1) joyFrames.push_back(e.frame);
  // Held from tick 5 through tick 7, let go before tick 8.
  EXPECT_EQ(joyFrames, (std::vector<int64_t>{5, 6, 7}));
}

std::string CallText(const char* name, KXObjectBase* self, std::vector<double> numbers) {
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> args;
  for (double d : numbers) {
    RValue v;
    RValueFromReal(&v, d);
    args.push_back(v);
  }
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(index, result, self, self, static_cast<int>(args.size()), args.data());
  std::string s = RValueKindOf(&result) == RVK_STRING && result.pRefString->text ? result.pRefString->text : "<not text>";
  RValueFree(&result);
  return s;
}

TEST(GamepadFrames, BuiltinsAnswerForSlotsAndTheDatabase) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  size_t mappingLines = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kStep || h.frame != 1) return;
    numbers.push_back(Call("gamepad_get_device_count", self, {}));
    numbers.push_back(Call("gamepad_set_axis_deadzone", self, {0, 1.0}));
    numbers.push_back(Call("gamepad_get_axis_deadzone", self, {0}));
    numbers.push_back(Call("gamepad_hat_value", self, {0, 0}));
    numbers.push_back(Call("gamepad_is_connected", self, {-1}));
    texts.push_back(CallText("gamepad_get_guid", self, {0}));
    texts.push_back(CallText("gamepad_get_guid", self, {-1}));
    texts.push_back(CallText("gamepad_get_mapping", self, {0}));
    texts.push_back(CallText("gamepad_get_mapping", self, {12}));
    texts.push_back(CallText("gamepad_get_description", self, {99}));
    const std::string all = CallText("gamepad_get_hardware_mappings", self, {});
    for (char c : all) mappingLines += c == '\n';
  };
  h.RunGame(2);
  EXPECT_EQ(numbers, (std::vector<double>{12, 0, 1, 0, 0}));
  EXPECT_EQ(texts, (std::vector<std::string>{"none", "device index out of range", "no mapping",
                                             "device index out of range", ""}));
  EXPECT_GT(mappingLines, 100u);  // the embedded database, one line each

  numbers.clear();
  texts.clear();
  h.RunGame(2, "-nodirectinput");
  EXPECT_EQ(numbers.front(), 4);
}

}  // namespace

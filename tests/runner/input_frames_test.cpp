// Input through whole frames: events queued on the harness reach the keyboard and mouse event
// passes, the keyboard and mouse built-ins and the input variables with the same edges; the
// window's close ends the main loop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/convert.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/platform/timing.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/app/platform_shell.h"
#include "engine/runner/runner_services.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::EventsOf;
using vnharness::Harness;
using vnharness::InputEvent;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "input", "major_version": 2, "room_order": ["room_i"]},
  "code": [{"name": "step"}, {"name": "kbd"}, {"name": "press"}, {"name": "release"},
           {"name": "gheld"}, {"name": "gpress"}, {"name": "grelease"}, {"name": "wheel"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_i", "events": [
    {"type": "step", "subtype": 0, "code": "step"},
    {"type": "keyboard", "subtype": 65, "code": "kbd"}, {"type": "keypress", "subtype": 65, "code": "press"},
    {"type": "keyrelease", "subtype": 65, "code": "release"},
    {"type": "mouse", "subtype": 50, "code": "gheld"}, {"type": "mouse", "subtype": 53, "code": "gpress"},
    {"type": "mouse", "subtype": 56, "code": "grelease"}, {"type": "mouse", "subtype": 60, "code": "wheel"}]}],
  "rooms": [{"name": "room_i", "instances": [{"object": "obj_i", "x": 0, "y": 0, "id": 100001}]}]
})";
constexpr int32_t kStep = 0, kKbd = 1, kPress = 2, kRelease = 3, kGlobalHeld = 4, kGlobalPress = 5,
                  kGlobalRelease = 6, kWheel = 7;

KXObjectBase* s_Self = nullptr;

RValue Number(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

double Call(const char* name, std::vector<double> numbers = {}) {
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  std::vector<RValue> args;
  for (double d : numbers) args.push_back(Number(d));
  RValue result;
  RValueFromReal(&result, -99);
  Function_CallByIndex(index, result, s_Self, s_Self, static_cast<int>(args.size()), args.data());
  const double v = RValueKindOf(&result) == RVK_NUMBER ? result.val : -98;
  RValueFree(&result);
  return v;
}

RValue Read(const char* name) {
  RValue out;
  RValueFromReal(&out, 0);
  EXPECT_TRUE(Variable_GetBuiltIn(s_Self, Variable_FindBuiltIn(name), ARRAY_INDEX_WHOLE, &out)) << name;
  return out;
}
double ReadNumber(const char* name) {
  RValue v = Read(name);
  const double d = RValueToReal(&v);
  RValueFree(&v);
  return d;
}
std::string ReadText(const char* name) {
  RValue v = Read(name);
  std::string s = RValueKindOf(&v) == RVK_STRING && v.pRefString->text ? v.pRefString->text : "<not text>";
  RValueFree(&v);
  return s;
}
void WriteText(const char* name, const std::string& text) {
  RValue v;
  RValueInitString(&v, text.c_str());
  EXPECT_TRUE(Variable_SetBuiltIn(s_Self, Variable_FindBuiltIn(name), ARRAY_INDEX_WHOLE, &v));
  RValueFree(&v);
}

// "hpr" of three built-in answers, '-' where false.
std::string Flags(const char* held, const char* pressed, const char* released, double code) {
  std::string s;
  s += Call(held, {code}) ? 'h' : '-';
  s += Call(pressed, {code}) ? 'p' : '-';
  s += Call(released, {code}) ? 'r' : '-';
  return s;
}

class InputFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  // The frames in which an event code ran.
  std::vector<int64_t> FramesOf(int32_t code) const {
    std::vector<int64_t> out;
    for (const auto& e : h.events)
      if (e.code == code) out.push_back(e.frame);
    return out;
  }
  Harness h;
};

TEST_F(InputFrames, HeldPressedAndReleasedReachEventsBuiltinsAndVariablesAlike) {
  struct Frame {
    std::vector<InputEvent> input;
    const char* key;    // of A
    int32_t currentKey;  // keyboard_key
    const char* mouse;  // of the left button
    int32_t button;     // mouse_button
  };
  using K = InputEvent;
  const std::vector<Frame> frames = {
      {{{K::KEY_DOWN, 'A'}}, "hp-", 'A', "---", 0},
      {{}, "h--", 'A', "---", 0},
      {{{K::KEY_REPEAT, 'A'}}, "h--", 'A', "---", 0},
      {{{K::KEY_UP, 'A'}}, "--r", 0, "---", 0},
      {{{K::KEY_DOWN, 'A'}, {K::KEY_UP, 'A'}}, "-pr", 0, "---", 0},  // down and up in one frame
      {{}, "---", 0, "---", 0},
      {{{K::MOUSE_DOWN, 1, 5, 6}}, "---", 0, "hp-", 1},
      {{}, "---", 0, "h--", 1},
      {{{K::MOUSE_UP, 1, 5, 6}}, "---", 0, "--r", 0},
      {{{K::MOUSE_DOWN, 1}, {K::MOUSE_UP, 1}}, "---", 0, "--r", 0},  // a click in one frame
  };
  for (size_t i = 0; i < frames.size(); ++i)
    for (const InputEvent& e : frames[i].input) h.QueueInput(static_cast<int64_t>(i) + 2, e);
  std::map<int64_t, std::string> keys, mice;
  std::map<int64_t, int32_t> currentKeys, buttons;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kStep || h.frame < 2) return;
    s_Self = self;
    keys[h.frame - 1] = Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 'A');
    mice[h.frame - 1] = Flags("mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released", 1);
    currentKeys[h.frame - 1] = static_cast<int32_t>(ReadNumber("keyboard_key"));
    buttons[h.frame - 1] = static_cast<int32_t>(ReadNumber("mouse_button"));
  };
  h.RunGame(static_cast<int64_t>(frames.size()) + 1);
  for (size_t i = 0; i < frames.size(); ++i) {
    const int64_t f = static_cast<int64_t>(i) + 1;
    EXPECT_EQ(keys[f], frames[i].key) << "frame " << f;
    EXPECT_EQ(mice[f], frames[i].mouse) << "frame " << f;
    EXPECT_EQ(currentKeys[f], frames[i].currentKey) << "frame " << f;
    EXPECT_EQ(buttons[f], frames[i].button) << "frame " << f;
  }
  // The event passes see the same edges: keyboard while held or pressed, press and release on
  // their edges; the global left-button events likewise.
  // their edges; the global left-button events likewise (ticks are one on from the table).
  EXPECT_EQ(FramesOf(kKbd), (std::vector<int64_t>{2, 3, 4, 6}));
  EXPECT_EQ(FramesOf(kPress), (std::vector<int64_t>{2, 6}));
  EXPECT_EQ(FramesOf(kRelease), (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(FramesOf(kGlobalHeld), (std::vector<int64_t>{8, 9}));
  EXPECT_EQ(FramesOf(kGlobalPress), (std::vector<int64_t>{8}));
  EXPECT_EQ(FramesOf(kGlobalRelease), (std::vector<int64_t>{10, 11}));
}

TEST_F(InputFrames, SidedModifiersShowTheirGenericCodeAndOneSide) {
  struct Case {
    int32_t sided;
    int32_t generic;
    int32_t other;
  };
  const std::vector<Case> cases = {{162, 17, 163}, {163, 17, 162}, {164, 18, 165},
                                   {165, 18, 164}, {160, 16, 161}, {161, 16, 160}};
  // Each key goes down in tick 2i + 2 and up in tick 2i + 3.
  for (size_t i = 0; i < cases.size(); ++i) {
    h.QueueInput(static_cast<int64_t>(2 * i + 2), InputEvent::KEY_DOWN, cases[i].sided);
    h.QueueInput(static_cast<int64_t>(2 * i + 3), InputEvent::KEY_UP, cases[i].sided);
  }
  std::map<int64_t, std::string> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kStep || h.frame < 2) return;
    s_Self = self;
    const Case& c = cases[static_cast<size_t>((h.frame - 2) / 2)];
    seen[h.frame - 1] = Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", c.generic) + " " +
                    Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", c.sided) + " " +
                    Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", c.other);
  };
  h.RunGame(static_cast<int64_t>(2 * cases.size()) + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(seen[static_cast<int64_t>(2 * i + 1)], "hp- hp- ---") << cases[i].sided;
    EXPECT_EQ(seen[static_cast<int64_t>(2 * i + 2)], "--r --r ---") << cases[i].sided;
  }
}

TEST_F(InputFrames, TheKeyboardBuiltinsFeedOurOwnQueueAndTheVariablesKeepTheirRules) {
  h.QueueInput(2, InputEvent::CHAR, 'h');
  h.QueueInput(2, InputEvent::CHAR, 'i');
  h.QueueInput(5, InputEvent::KEY_DOWN, 'L');
  h.QueueInput(7, InputEvent::KEY_REPEAT, 'L');
  h.QueueInput(8, InputEvent::WHEEL_UP);
  std::map<int64_t, std::vector<std::string>> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kStep) return;
    s_Self = self;
    std::vector<std::string>& out = seen[h.frame - 1];
    switch (h.frame - 1) {
      case 1:
        out.push_back(ReadText("keyboard_string"));
        out.push_back(ReadText("keyboard_lastchar"));
        Call("keyboard_key_press", {'Q'});
        Call("keyboard_set_numlock", {Call("keyboard_get_numlock") ? 0.0 : 1.0});
        break;
      case 2:
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 'Q'));
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 144));
        Call("keyboard_key_release", {'Q'});
        // Already in the state asked for: nothing is sent.
        Call("keyboard_set_numlock", {Call("keyboard_get_numlock")});
        WriteText("keyboard_string", std::string(2000, 'w'));
        WriteText("keyboard_lastchar", "\xC3\xA9x");
        break;
      case 3:
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 'Q'));
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 144));
        out.push_back(std::to_string(ReadText("keyboard_string").size()));
        out.push_back(std::to_string(ReadText("keyboard_lastchar").size()));
        out.push_back(std::to_string(Call("keyboard_check_direct", {0})));
        out.push_back(std::to_string(Call("keyboard_check", {300})));
        break;
      case 4:
        Call("keyboard_clear", {'L'});
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 'L'));
        break;
      case 5:
      case 6:
        out.push_back(Flags("keyboard_check", "keyboard_check_pressed", "keyboard_check_released", 'L'));
        break;
      case 7:
        out.push_back(std::to_string(Call("mouse_wheel_up")));
        Call("keyboard_set_map", {'M', 'N'});
        out.push_back(std::to_string(Call("keyboard_get_map", {'M'})));
        Call("keyboard_unset_map");
        out.push_back(std::to_string(Call("keyboard_get_map", {'M'})));
        out.push_back(std::to_string(Call("keyboard_get_map", {400})));
        break;
    }
  };
  h.RunGame(8);
  EXPECT_EQ(seen[1], (std::vector<std::string>{"hi", "i"}));
  EXPECT_EQ(seen[2], (std::vector<std::string>{"hp-", "-pr"}));
  // 1,024 of the 2,000 characters; the last character a signed byte, read back as one character.
  EXPECT_EQ(seen[3], (std::vector<std::string>{"--r", "---", "1024", "2", "0.000000", "0.000000"}));
  // Cleared until the next key-down for it; the repeat brings it back without a pressed edge.
  EXPECT_EQ(seen[4], (std::vector<std::string>{"---"}));
  EXPECT_EQ(seen[5], (std::vector<std::string>{"---"}));
  EXPECT_EQ(seen[6], (std::vector<std::string>{"h--"}));
  EXPECT_EQ(seen[7], (std::vector<std::string>{"1.000000", "78.000000", "77.000000", "400.000000"}));
  EXPECT_EQ(FramesOf(kWheel), (std::vector<int64_t>{8}));
}

TEST_F(InputFrames, TheSchedulerResolutionIsSetForTheRunAndZeroUnsetsIt) {
  std::vector<double> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kStep || h.frame != 1) return;
    s_Self = self;
    seen.push_back(Call("scheduler_resolution_get"));
    Call("scheduler_resolution_set", {5});
    seen.push_back(Call("scheduler_resolution_get"));
    seen.push_back(g_SleepMargin);
    Call("scheduler_resolution_set", {5000000});
    seen.push_back(Call("scheduler_resolution_get"));
    Call("scheduler_resolution_set", {0});
    seen.push_back(Call("scheduler_resolution_get"));
    seen.push_back(g_SleepMargin);
  };
  h.RunGame(1);
  EXPECT_EQ(seen, (std::vector<double>{1, 5, 5, 1000000, -1, 10}));
  EXPECT_TRUE(h.debug.Has("Setting scheduler resolution to 1\n"));
  EXPECT_TRUE(h.debug.Has("Unsetting previous scheduler resolution of 5\n"));
  EXPECT_EQ(g_SleepMargin, 10);
}

TEST_F(InputFrames, ClosingTheWindowPrintsTheEndAndEndsTheLoop) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  RunnerServices services{};
  PlatformShell_FillRunnerServices(&services, true);
  g_RunnerServices = &services;
  PlatformShell_InstallPump();
  bool hadWindow = false, shown = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 2) return;
    hadWindow = SdlWindow_Get() != nullptr;
    shown = SdlWindow_Visible();  // without a display the first frame's end shows it
    if (!hadWindow) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SdlWindow_Get());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
  };
  const int32_t code = h.RunGame(100);
  PlatformShell_Uninstall();
  g_RunnerServices = nullptr;
  ASSERT_TRUE(hadWindow);
  EXPECT_TRUE(shown);
  EXPECT_EQ(code, 254);
  EXPECT_EQ(h.ticks, 3);  // the close is taken by the pump after the third tick
  EXPECT_EQ(h.release.Count("###game_end###254\n"), 1);
  EXPECT_EQ(SdlWindow_Get(), nullptr);  // the shutdown destroyed it
}

}  // namespace

// Virtual keys, the input file's frame record and the gesture recognisers over the real input
// state, with a fake clock and 96 dots per inch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/gestures.h"
#include "engine/platform/input_recording.h"
#include "engine/platform/input_state.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/virtual_keys.h"

namespace {

// One frame as the main loop runs it: pointer snapshot, then the frame step.
void Frame() {
  Input_TakePointerSnapshot();
  IO_UpdateFrame();
}

// The pending half outlives IO_End: every test lifts what it put down.
void LiftEverything() {
  for (int32_t id = 0; id < 16; ++id) Input_OnPointerUp(id, 0, 0);
  Input_OnMouseUp(1, 0, 0);
  Frame();
  Frame();
}

class VirtualKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunnerOptions = RunnerOptions{};
    IO_Init();
    Frame();
  }
  void TearDown() override {
    LiftEverything();
    IO_End();
  }
  static std::string Key(int32_t k) {
    return std::string(IO_KeyDown(k) ? "h" : "-") + (IO_KeyPressed(k) ? "p" : "-") + (IO_KeyReleased(k) ? "r" : "-");
  }
};

TEST_F(VirtualKeys, ATouchInsideGivesPressedHeldReleased) {
  ASSERT_EQ(VirtualKey_Add(0, 0, 100, 100, 32), 1);
  Input_OnPointerDown(7, 50, 50);
  Frame();
  EXPECT_EQ(Key(32), "-p-");
  Frame();
  EXPECT_EQ(Key(32), "h--");
  Input_OnPointerUp(7, 50, 50);
  Frame();
  EXPECT_EQ(Key(32), "--r");
  Frame();
  EXPECT_EQ(Key(32), "---");
  // Outside the rectangle (its right edge is outside) nothing happens.
  Input_OnPointerDown(8, 100, 50);
  Frame();
  EXPECT_EQ(Key(32), "---");
}

TEST_F(VirtualKeys, TheLeftButtonWorksLikeATouchAndAKeyOfCodeZeroPressesItsButton) {
  // A slot with key code 0 stands for a mouse button, which only a saved table can set.
  VirtualKeySlot slot{VIRTUAL_KEY_IN_USE, 0, 10, 10, 30, 30, 20, 20, 0, 0, 0, 2};
  VirtualKey_Restore(&slot, 1);
  ASSERT_EQ(VirtualKey_Add(10, 10, 20, 20, 'Z'), 2);
  auto both = [] {
    return Key('Z') + " " + (IO_Button_Down(2, 0) ? "h" : "-") + (IO_Button_Pressed(2, 0) ? "p" : "-") +
           (IO_Button_Released(2, 0) ? "r" : "-");
  };
  Input_OnMouseMove(15, 15);
  Input_OnMouseDown(1, 15, 15);
  Frame();
  EXPECT_EQ(both(), "-p- -p-");
  Frame();
  EXPECT_EQ(both(), "h-- h--");
  Input_OnMouseUp(1, 15, 15);
  Frame();
  EXPECT_EQ(both(), "--r --r");
}

TEST_F(VirtualKeys, TheTableHoldsOneHundredTwentyEightAndOnlyTheFirstThirtyTwoReact) {
  for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) ASSERT_EQ(VirtualKey_Add(0, 0, 10, 10, i == 32 ? 'Q' : 0), i + 1);
  EXPECT_EQ(VirtualKey_Add(0, 0, 10, 10, 'A'), -1);
  Input_OnPointerDown(1, 5, 5);
  Frame();
  EXPECT_EQ(Key('Q'), "---");  // slot 32 is stored but never pressed
  VirtualKey_DeleteAll();
  EXPECT_EQ(VirtualKey_FindFree(), 0);
}

TEST_F(VirtualKeys, CodesOutsideTheArraysPressNothing) {
  // A key code or a restored mouse button past the arrays must be looked at before use.
  VirtualKeySlot slots[2] = {};
  slots[0] = VirtualKeySlot{VIRTUAL_KEY_IN_USE, 0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 1000000};
  slots[1] = VirtualKeySlot{VIRTUAL_KEY_IN_USE, 1, 0, 0, 10, 10, 10, 10, 0, 0, -5, 0};
  VirtualKey_Restore(slots, 2);
  ASSERT_EQ(VirtualKey_Add(0, 0, 10, 10, 100000), 3);
  Input_OnPointerDown(1, 5, 5);
  Frame();
  Frame();
  for (int32_t b = 1; b <= INPUT_BUTTON_COUNT; ++b) EXPECT_FALSE(IO_Button_Down(b, 0));
  EXPECT_FALSE(Keyboard_Check(1));
}

TEST_F(VirtualKeys, VisibleKeysAreDrawnThroughTheSeamAndNothingWithoutIt) {
  VirtualKey_Draw();  // no seam: nothing to call
  static std::vector<std::vector<float>> drawn;
  static int brackets = 0;
  drawn.clear();
  brackets = 0;
  const VirtualKeyDrawSeam seam{[] { ++brackets; },
                                [](const float* xy, int32_t n, uint32_t colour, float alpha) {
                                  EXPECT_EQ(colour, 0xFFFFFFu);
                                  EXPECT_FLOAT_EQ(alpha, 0.5f);
                                  drawn.emplace_back(xy, xy + 2 * n);
                                },
                                [] { ++brackets; }};
  const VirtualKeyGuiSeam gui{nullptr, [](float* w, float* h) { *w = 200, *h = 100; }};
  VirtualKey_SetDrawSeam(&seam);
  VirtualKey_SetGuiSeam(&gui);
  const int32_t hidden = VirtualKey_Add(0, 0, 10, 10, 'A');
  VirtualKey_Draw();
  EXPECT_EQ(brackets, 0);  // nothing visible: no bracket either
  const int32_t shown = VirtualKey_Add(20, 10, 40, 20, 'B');
  VirtualKey_Show(shown - 1, true);
  VirtualKey_Draw();
  VirtualKey_SetDrawSeam(nullptr);
  VirtualKey_SetGuiSeam(nullptr);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(brackets, 2);
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].size(), 12u);
}

// ---- the file recorder's frame ----

InputSnapshot SomeInput() {
  InputSnapshot s{};
  const char32_t text[] = U"h\u00e9llo \U0001F600";
  for (size_t i = 0; text[i]; ++i) s.text[i] = text[i];
  s.lastChar = 'o';
  s.lastKey = 65;
  s.currentKey = 66;
  s.held[66] = s.pressed[66] = s.released[65] = 1;
  s.lastButton[0] = 1;
  s.button[3] = 2;
  s.mouseHeld[3][1] = s.mousePressed[0][0] = s.mouseReleased[9][4] = 1;
  s.wheelUp[0] = s.wheelDown[2] = 1;
  s.screenX = -7;
  s.screenY = 900;
  s.frameMouseX = 321;
  s.frameMouseY = -12;
  return s;
}

TEST(InputFrameRecord, RoundTripsEveryFieldInTheFixedLayout) {
  static uint8_t bytes[INPUT_FRAME_BYTES];
  static InputSnapshot in, out;
  in = SomeInput();
  InputFrame_Encode(in, bytes);
  // Spot checks of the layout: last char first, then the string.
  EXPECT_EQ(bytes[0], 'o');
  EXPECT_EQ(bytes[4], 'h');
  EXPECT_EQ(bytes[4 + 4 * 6 + 2], 0x01);  // U+1F600 little-endian
  const size_t keys = 4 + 4100;
  EXPECT_EQ(bytes[keys], 65);
  EXPECT_EQ(bytes[keys + 8 + 66], 1);                          // held
  EXPECT_EQ(bytes[INPUT_FRAME_BYTES - 4], 0xF4);               // frame mouse y, -12
  out = InputSnapshot{};
  ASSERT_TRUE(InputFrame_Decode(bytes, &out));
  EXPECT_EQ(UTF32_Length(out.text), 7);
  EXPECT_EQ(std::memcmp(out.text, in.text, 8 * sizeof(uint32_t)), 0);
  EXPECT_EQ(out.currentKey, 66);
  EXPECT_EQ(out.held[66], 1);
  EXPECT_EQ(out.button[3], 2);
  EXPECT_EQ(out.mouseReleased[9][4], 1);
  EXPECT_EQ(out.wheelDown[2], 1);
  EXPECT_EQ(out.screenX, -7);
  EXPECT_EQ(out.frameMouseY, -12);
  EXPECT_EQ(out.deviceX[0], 321);  // device 0 follows the frame's mouse
}

TEST(InputFrameRecord, RefusesFramesNoLiveInputMakes) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const size_t keys = 4 + 4100;
  const size_t buttons = keys + 8 + 3 * 256;
  const Case cases[] = {
      {"a string without a terminator", 4 + 4 * 1024, 'x'},
      {"a control character in the string", 4 + 4 * 2, 7},
      {"a surrogate in the string", 4, 0xD800},
      {"a character past Unicode", 4, 0x110000},
      {"a last key past 255", keys, 256},
      {"a negative current key", keys + 4, 0xFFFFFFFFu},
      {"a last button past 5", buttons, 6},
      {"a negative button", buttons + 40 + 4 * 9, 0xFFFFFFFFu},
  };
  static uint8_t bytes[INPUT_FRAME_BYTES];
  static InputSnapshot in, out;
  for (const Case& c : cases) {
    in = SomeInput();
    if (c.at == 4 + 4 * 1024)
      for (int32_t i = 0; i < KEYBOARD_STRING_MAX; ++i) in.text[i] = 'x';
    InputFrame_Encode(in, bytes);
    for (int i = 0; i < 4; ++i) bytes[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
    out = InputSnapshot{};
    out.lastKey = 9;
    EXPECT_FALSE(InputFrame_Decode(bytes, &out)) << c.what;
    EXPECT_EQ(out.lastKey, 9) << c.what << ": left as it was";
  }
}

TEST(InputFile, ACutOffFileNeverAppliesAPartialFrame) {
  const std::string path = ::testing::TempDir() + "vn_cut_recording.bin";
  static uint8_t bytes[INPUT_FRAME_BYTES];
  static InputSnapshot in;
  in = SomeInput();
  InputFrame_Encode(in, bytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fwrite(bytes, 1, 100, f);  // the start of a second frame
  std::fclose(f);
  g_RunnerOptions = RunnerOptions{};
  g_RunnerOptions.playbackFile = path.c_str();
  IO_Init();
  ASSERT_TRUE(InputFile_Playing());
  Input_OnKeyDown('A', false);  // live input is ignored while playing
  Frame();
  EXPECT_TRUE(IO_KeyDown(66));
  EXPECT_FALSE(IO_KeyDown('A'));
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xc3\xa9llo \xf0\x9f\x98\x80");
  Frame();  // the half frame: the state keeps its values, the edges are cleared
  EXPECT_TRUE(IO_KeyDown(66));
  EXPECT_FALSE(IO_KeyPressed(66));
  IO_End();
  g_RunnerOptions = RunnerOptions{};
  std::remove(path.c_str());
}

// ---- gestures ----

std::vector<GestureEventData> s_Events;
const GestureHost kRecordingHost{nullptr,
                                 [](const GestureEventData& e) {
                                   s_Events.push_back(e);
                                   return -1;
                                 },
                                 nullptr, nullptr};

class Gestures : public ::testing::Test {
 protected:
  static constexpr int64_t kStep = 16667;  // one frame at 60 a second
  void SetUp() override {
    g_RunnerOptions = RunnerOptions{};
    IO_Init();
    g_GestureSettings = GestureSettings{};
    Display_SetDpi(96, 96);
    Gesture_SetHost(&kRecordingHost);
    s_Events.clear();
    Step();
  }
  void TearDown() override {
    LiftEverything();
    Gestures_Shutdown();
    Gesture_SetHost(nullptr);
    IO_End();
  }
  void Step() {
    Frame();
    now += kStep;
    Gestures_StepPass(now);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> k;
    for (const auto& e : s_Events) k.push_back(e.kind);
    return k;
  }
  int64_t now = 1000000;
};

TEST_F(Gestures, APressReleasedQuicklyIsOneTap) {
  Input_OnMouseMove(40, 50);
  Input_OnMouseDown(1, 40, 50);
  Steps(2);
  Input_OnMouseUp(1, 40, 50);
  Step();
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_TAP}));
  EXPECT_TRUE(s_Events[0].hasTapCount);
  EXPECT_EQ(s_Events[0].tapCount, 1);
  EXPECT_EQ(s_Events[0].x, 40);
  EXPECT_EQ(s_Events[0].startY, 50);
  Steps(10);
  EXPECT_EQ(s_Events.size(), 1u);
  EXPECT_EQ(Gestures_ActiveCount(), 0);
}

TEST_F(Gestures, TwoQuickTapsCountTwoAndGiveOneDoubleTap) {
  for (bool counting : {true, false}) {
    s_Events.clear();
    g_GestureSettings.tapCount = counting;
    Input_OnMouseMove(40, 50);
    Input_OnMouseDown(1, 40, 50);
    Step();
    Input_OnMouseUp(1, 40, 50);
    Step();
    Input_OnMouseMove(42, 51);  // within a tenth of an inch
    Input_OnMouseDown(1, 42, 51);
    Step();
    Input_OnMouseUp(1, 42, 51);
    Steps(12);
    if (counting) {
      ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_TAP, GESTURE_TAP, GESTURE_DOUBLE_TAP}));
      EXPECT_EQ(s_Events[0].tapCount, 1);
      EXPECT_EQ(s_Events[1].tapCount, 2);
      EXPECT_FALSE(s_Events[2].hasTapCount);
    } else {
      EXPECT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DOUBLE_TAP}));
    }
  }
}

TEST_F(Gestures, HoldingStillStartsADragAtTheStartAndAFastReleaseFlicks) {
  Input_OnMouseMove(100, 100);
  Input_OnMouseDown(1, 100, 100);
  Steps(12);  // 0.2 s: past the drag time
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DRAG_START}));
  EXPECT_EQ(s_Events[0].x, 100);
  EXPECT_EQ(s_Events[0].previousX, 100);
  // 5 pixels a frame is 300 pixels, a little over 3 inches, a second.
  for (int i = 1; i <= 3; ++i) {
    Input_OnMouseMove(100 + 5 * i, 100);
    Step();
  }
  Input_OnMouseUp(1, 115, 100);
  Step();
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAGGING, GESTURE_DRAGGING,
                                           GESTURE_DRAG_END, GESTURE_FLICK}));
  EXPECT_EQ(s_Events[1].x - s_Events[1].previousX, 5);
  EXPECT_TRUE(s_Events[4].hasFlick);
  EXPECT_EQ(s_Events[4].isFlick, 1);
}

TEST_F(Gestures, ASlowReleaseEndsTheDragWithoutAFlick) {
  Input_OnMouseMove(100, 100);
  Input_OnMouseDown(1, 100, 100);
  Steps(12);
  Input_OnMouseMove(101, 100);  // 60 pixels a second
  Step();
  Input_OnMouseUp(1, 101, 100);
  Step();
  ASSERT_EQ(Kinds(), (std::vector<int32_t>{GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END}));
  EXPECT_EQ(s_Events[2].isFlick, 0);
}

class TwoFingers : public Gestures {
 public:
  // Device 0 is the mouse; the touch takes pointer entry 1, device 1.
  void Down(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Input_OnMouseMove(x0, y0);
    Input_OnMouseDown(1, x0, y0);
    Input_OnPointerDown(5, x1, y1);
  }
  void Move(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Input_OnMouseMove(x0, y0);
    Input_OnPointerUpdate(5, x1, y1);
    Step();
  }
  std::vector<GestureEventData> OfKind(int32_t kind) const {
    std::vector<GestureEventData> out;
    for (const auto& e : s_Events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

TEST_F(TwoFingers, MovingApartPinchesOutAndLiftingEndsThePinch) {
  Down(200, 200, 300, 200);
  Step();
  for (int i = 1; i <= 6; ++i) Move(200 - 4 * i, 200, 300 + 4 * i, 200);  // 0.5 inch apart overall
  Input_OnPointerUp(5, 324, 200);
  Step();
  const auto starts = OfKind(GESTURE_PINCH_START);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].twoFinger);
  EXPECT_FLOAT_EQ(starts[0].relative, 1.0f);
  EXPECT_EQ(starts[0].touch1, 0);
  EXPECT_EQ(starts[0].touch2, 1);
  const auto outs = OfKind(GESTURE_PINCH_OUT);
  ASSERT_FALSE(outs.empty());
  for (const auto& e : outs) EXPECT_GT(e.relative, 1.0f);
  EXPECT_GT(outs.back().absolute, outs.front().absolute);
  EXPECT_TRUE(OfKind(GESTURE_PINCH_IN).empty());
  EXPECT_FLOAT_EQ(starts[0].centreX, OfKind(GESTURE_PINCH_END).at(0).centreX);  // the midpoint stays
  ASSERT_EQ(OfKind(GESTURE_PINCH_END).size(), 1u);
  EXPECT_FLOAT_EQ(OfKind(GESTURE_PINCH_END)[0].relative, 1.0f);
}

// The second touch circles the first at radius 100 from angle a0 by step degrees a frame.
void Orbit(TwoFingers* t, double a0, double step, int frames, void (TwoFingers::*move)(int32_t, int32_t, int32_t, int32_t)) {
  for (int i = 1; i <= frames; ++i) {
    const double a = (a0 + step * i) / 57.29577951308232;
    (t->*move)(200, 200, 200 + static_cast<int32_t>(std::lround(100 * std::sin(a))),
               200 + static_cast<int32_t>(std::lround(100 * std::cos(a))));
  }
}

TEST_F(TwoFingers, ASteadyTurnRotatesAndATurnAcrossZeroStepsTheShortWay) {
  // The line from the first touch to the second starts at 330 degrees and turns through 0
  // after the rotate has started.
  const double a0 = 330.0 * 3.14159265358979 / 180.0;
  Down(200, 200, 200 + static_cast<int32_t>(std::lround(100 * std::sin(a0))),
       200 + static_cast<int32_t>(std::lround(100 * std::cos(a0))));
  Step();
  Orbit(this, 330, 2, 22, &TwoFingers::Move);  // 44 degrees in 0.37 s
  const auto starts = OfKind(GESTURE_ROTATE_START);
  ASSERT_EQ(starts.size(), 1u);
  const auto turns = OfKind(GESTURE_ROTATING);
  ASSERT_FALSE(turns.empty());
  for (const auto& e : turns) {
    EXPECT_GT(e.relative, 0.0f);
    EXPECT_LT(e.relative, 5.0f) << "a step across angle 0 is a few degrees, not about -355";
  }
  EXPECT_NEAR(turns.back().absolute, 2.0 * static_cast<double>(turns.size()), 1.5);
}

TEST_F(TwoFingers, ATurnThatReversesStartsNoRotate) {
  Down(200, 200, 200, 300);
  Step();
  for (int round = 0; round < 4; ++round) {
    Orbit(this, 0, 2, 2, &TwoFingers::Move);
    Orbit(this, 4, -2, 2, &TwoFingers::Move);
  }
  EXPECT_TRUE(OfKind(GESTURE_ROTATE_START).empty());
}

// Lists as the host delivers them: drag start, dragging, drag end and flick share the drag's
// list, and the flick adds the instances at the release point.
std::vector<std::pair<int32_t, std::vector<int32_t>>> s_Delivered;
int32_t s_FlickCollects = 0;
const GestureHost kListHost{
    [](int32_t subtype, float, float, std::vector<int32_t>* list, bool) {
      // At the release enough ids that the list's storage moves.
      const bool release = subtype == GESTURE_FLICK && s_FlickCollects++ > 0;
      for (int32_t i = 0; i < (release ? 1000 : 1); ++i) list->push_back(subtype * 10000 + i);
    },
    [](const GestureEventData&) { return -1; }, nullptr,
    [](int32_t kind, int32_t, const std::vector<int32_t>& ids) { s_Delivered.emplace_back(kind, ids); }};

TEST_F(Gestures, EachEventKeepsTheListItWasQueuedWith) {
  Gesture_SetHost(&kListHost);
  s_Delivered.clear();
  s_FlickCollects = 0;
  Input_OnMouseMove(100, 100);
  Input_OnMouseDown(1, 100, 100);
  Steps(12);
  Input_OnMouseMove(110, 100);
  Step();
  Input_OnMouseUp(1, 110, 100);
  Step();
  ASSERT_EQ(s_Delivered.size(), 4u);
  EXPECT_EQ(s_Delivered[2].first, GESTURE_DRAG_END);
  EXPECT_EQ(s_Delivered[2].second.size(), 4u) << "the drag's own list as it stood when the end was queued";
  EXPECT_EQ(s_Delivered[3].first, GESTURE_FLICK);
  EXPECT_EQ(s_Delivered[3].second.size(), 1004u);
  Gesture_SetHost(&kRecordingHost);
}

TEST_F(Gestures, ATrackKeepsItsNewestSixtyFourSamples) {
  Input_OnMouseDown(1, 0, 0);
  Steps(100);
  EXPECT_EQ(TouchTracks_SampleCount(0), TOUCH_TRACK_SAMPLES);
  Input_OnMouseUp(1, 0, 0);
  Steps(2);
  EXPECT_EQ(TouchTracks_Count(), 0);
}

}  // namespace

// The drawing built-ins in writer-built games run by the frame driver: paths drawn as strips,
// the draw-events switch, and the draw colour a game starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/draw/draw_install.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/runner_services.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using drawtest::Raised;
using vnharness::Harness;

std::string Game(const std::string& extra) {
  return R"({
  "header": {"bytecode_version": 17, "name": "drawgame", "display_name": "Draw", "room_order": ["room0"],
             "window_width": 32, "window_height": 32},
  "code": [{"name": "step"}, {"name": "draw"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"},
                                         {"type": "draw", "subtype": 0, "code": "draw"}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}])" +
         extra + "}";
}

struct V16 {
  float x, y, z;
  uint32_t colour;
};

TEST(DrawGame, DrawPathDrawsTheWrittenPathAsALineStrip) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"(, "paths": [{"name": "pth_line", "closed": false, "points": [[0, 0], [40, 0]]}])"),
                      &error))
      << error;
  std::vector<V16> strip;
  int32_t kind = 0;
  std::string missing;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    VertexBuilder_Flush();
    Call("draw_set_colour", {Num(0x0000FF)});
    // Not absolute: moved so the start lies at (5, 7).
    Call("draw_path", {Num(0), Num(5), Num(7), Num(0)});
    kind = g_VertexBatch.kind;
    strip.resize(static_cast<size_t>(g_VertexBatch.count));
    std::memcpy(strip.data(), g_VertexBatch.staging, strip.size() * sizeof(V16));
    VertexBuilder_Flush();
    missing = Raised("draw_path", {Num(3), Num(0), Num(0), Num(1)});
  };
  h.RunGame(2);
  EXPECT_EQ(kind, PR_LINESTRIP);
  // 40 pixels long: a vertex every 4, the last a step before the end.
  ASSERT_EQ(strip.size(), 10u);
  for (size_t i = 0; i < strip.size(); ++i) {
    EXPECT_FLOAT_EQ(strip[i].x, 5 + 4.0f * static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(strip[i].y, 7) << i;
    EXPECT_EQ(strip[i].colour, 0xFF0000FFu);
  }
  EXPECT_EQ(missing, "Trying to drawn non-existing path.");
}

TEST(DrawGame, AbsolutePathsAndClosedPathsGetTheirExtraVertex) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(R"(, "paths": [{"name": "pth_square", "closed": true,
                                          "points": [[10, 10], [30, 10], [30, 30], [10, 30]]}])"),
                      &error))
      << error;
  std::vector<V16> strip;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1) return;
    VertexBuilder_Flush();
    Call("draw_path", {Num(0), Num(100), Num(100), Num(1)});  // absolute: x and y are ignored
    strip.resize(static_cast<size_t>(g_VertexBatch.count));
    std::memcpy(strip.data(), g_VertexBatch.staging, strip.size() * sizeof(V16));
    VertexBuilder_Flush();
  };
  h.RunGame(2);
  // 80 pixels round: 20 steps, plus one for the closed path, each 80 / 21 along it.
  ASSERT_EQ(strip.size(), 21u);
  EXPECT_FLOAT_EQ(strip[0].x, 10);
  EXPECT_FLOAT_EQ(strip[0].y, 10);
  EXPECT_NEAR(strip[20].x, 10, 0.01);
  EXPECT_NEAR(strip[20].y, 10 + 80.0f / 21, 0.01);
}

// The room draw pass is stood in for by a counter, so the test sees whether the frame step
// asks for it; presents are counted on the recording back end.
int s_RoomDraws = 0;

TEST(DrawGame, WithDrawEventsOffNothingIsDrawnOrPresented) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(""), &error)) << error;
  RunnerServices base{};
  Draw_FillRunnerServices(&base);
  s_RoomDraws = 0;
  base.drawRoom = [] { ++s_RoomDraws; };
  g_RunnerServices = &base;
  RecordingBackend backend;
  Gpu_InstallServices(&backend);  // over the drawing entries
  int drawsBefore = 0;
  size_t presentsBefore = 0;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 3) return;
    drawsBefore = s_RoomDraws;
    presentsBefore = backend.Matching("Present").size();
    Call("draw_enable_drawevent", {Num(0)});
  };
  h.RunGame(6);
  Gpu_Uninstall();
  g_RunnerServices = nullptr;
  EXPECT_EQ(drawsBefore, 2);  // frames 1 and 2 drew and presented
  EXPECT_EQ(presentsBefore, 2u);
  EXPECT_EQ(s_RoomDraws, 2);  // nothing from frame 3 on
  EXPECT_EQ(backend.Matching("Present").size(), 2u);
  EXPECT_TRUE(vnharness::EventsOf(h.events, 8, 0).empty());
}

TEST(DrawGame, TheGameStartsInTheOptionsDrawColour) {
  const struct { const char* options; uint32_t colour; } cases[] = {
      {"", 0xFFFFFFFFu},  // format 2: white
      {R"(, "options": {"constants": [{"name": "@@DrawColour", "value": "0x80FF0000"}]})", 0x80FF0000u},
      {R"(, "options": {"constants": [{"name": "@@DrawColour", "value": "255"}]})", 0x000000FFu},
  };
  for (const auto& c : cases) {
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Game(c.options), &error)) << error;
    uint32_t seen = 0;
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code == 0 && h.frame == 1) seen = g_DrawState.colour;
      if (code == 0 && h.frame == 1) Call("draw_set_colour", {Num(0x123456)});
    };
    h.RunGame(2);
    EXPECT_EQ(seen, c.colour) << c.options;
    // The end of the game gave the start colour back.
    EXPECT_EQ(g_DrawState.colour, g_DrawState.startColour) << c.options;
  }
}

}  // namespace

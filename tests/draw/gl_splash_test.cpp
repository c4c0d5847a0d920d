// The splash: its letterbox geometry, and a game whose folder holds "splash.png" run on the
// OpenGL back end: five frames on the injected clock, the last one still presented when the
// first room is made, black bars where the window's aspect leaves room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/splash.h"
#include "engine/gpu/device.h"
#include "engine/gpu/image_decode.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

TEST(SplashExtent, TheImageKeepsItsAspectWithBarsOnTheSidesLeftOver) {
  struct Case {
    float W, H, w, h;
    SplashExtent e;
  };
  const Case cases[] = {
      {160, 120, 32, 18, {0, 15, 160, 105}},      // 16:9 in 4:3: bars above and below
      {160, 90, 40, 30, {20, 0, 140, 90}},        // 4:3 in 16:9: bars left and right
      {100, 50, 20, 10, {0, 0, 100, 50}},         // the same aspect fills the window
      {100, 0, 20, 10, {0, 0, 100, 0}},           // a window without height draws nothing odd
  };
  for (const Case& c : cases) {
    const SplashExtent e = Splash_Extent(c.W, c.H, c.w, c.h);
    EXPECT_FLOAT_EQ(e.left, c.e.left) << c.W << "x" << c.H;
    EXPECT_FLOAT_EQ(e.top, c.e.top) << c.W << "x" << c.H;
    EXPECT_FLOAT_EQ(e.right, c.e.right) << c.W << "x" << c.H;
    EXPECT_FLOAT_EQ(e.bottom, c.e.bottom) << c.W << "x" << c.H;
  }
}

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "splashy", "room_order": ["room0"], "window_width": 160, "window_height": 120},
  "code": [{"name": "create"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj", "visible": false, "events": [{"type": "create", "code": "create"}]}],
  "rooms": [{"name": "room0", "width": 160, "height": 120, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlSplash, FiveFramesLetterboxedOnTheInjectedClock) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  // A folder of the test's own, so no other game run beside it finds the image.
  char base[] = "/tmp/vnsplashXXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::filesystem::path dir = base;
  std::filesystem::copy_file(h.DataPath(), dir / "data.win");
  std::vector<uint32_t> red(32 * 18, 0xFF0000FFu);  // 16:9
  uint8_t* png = nullptr;
  size_t size = 0;
  ASSERT_TRUE(WritePNG_ToMemory(reinterpret_cast<const uint8_t*>(red.data()), 32, 18, &png, &size));
  {
    FILE* f = std::fopen((dir / "splash.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png, 1, size, f);
    std::fclose(f);
  }
  VN_FREE(png);

  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  std::vector<uint8_t> shown;
  int32_t w = 0, ht = 0;
  const int32_t before = Splash_FramesDrawn();
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 0 && h.frame == 0) Harness::CapturePresented(&shown, &w, &ht);
  };
  h.Run("-game \"" + (dir / "data.win").string() + "\"", 1);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(Splash_FramesDrawn() - before, 5);
  EXPECT_EQ(std::count(h.sleeps.begin(), h.sleeps.end(), 500000), 4);  // every frame after the first
  ASSERT_EQ(w, 160);
  ASSERT_EQ(ht, 120);
  auto at = [&](int x, int y) {
    const uint8_t* p = &shown[(static_cast<size_t>(y) * w + x) * 4];
    return std::string(p[0] > 200 && p[1] < 50 && p[2] < 50 ? "red" : p[0] < 20 && p[1] < 20 && p[2] < 20 ? "black" : "other");
  };
  EXPECT_EQ(at(80, 5), "black");
  EXPECT_EQ(at(80, 20), "red");
  EXPECT_EQ(at(2, 60), "red");
  EXPECT_EQ(at(80, 100), "red");
  EXPECT_EQ(at(80, 114), "black");
}

}  // namespace

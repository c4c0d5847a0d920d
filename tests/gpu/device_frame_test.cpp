// The device and its frames on the recording back end: the order of start-up, frame and
// present calls, recovery after a lost device, occlusion, multisampling and display resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/platform/message_box.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/runner_services.h"
#include "engine/platform/console.h"
#include "tests/gpu/recording_fixture.h"

namespace {

using gputest::RecordingDevice;
using Lines = std::vector<std::string>;

// Collects message boxes instead of showing them.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
int CollectBox(const char* text) {
  Boxes().emplace_back(text);
  return MESSAGE_BOX_OK;
}

class Capture : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    lines.emplace_back(line);
    return nullptr;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

class GpuDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DebugConsole;
    g_DebugConsole = &console;
    savedBox_ = g_MessageBoxProvider;
    g_MessageBoxProvider = CollectBox;
    Boxes().clear();
  }
  void TearDown() override {
    g_DebugConsole = saved_;
    g_MessageBoxProvider = savedBox_;
  }
  Capture console;

 private:
  tagIConsole* saved_ = nullptr;
  MessageBoxProviderFn savedBox_ = nullptr;
};

TEST_F(GpuDevice, StartUpMakesDeviceImageBuiltInsAndClearsInOrder) {
  RecordingDevice dev(0, 320, 240);
  ASSERT_TRUE(dev.ok);
  const Lines expected = {
      "CreateDevice",
      "BindTargets backbuffer",
      "CreateSwapChain 320x240",
      "BindTargets backbuffer",
      "Viewport 0 0 320 240",
      "Clear 1 0xff000000 1 0",
      // the white texture gets its resources when first bound
      "CreateTexture tex1 320x240 format 6 levels 1 samples 1 target depth",
      "device objects made",
      "state dirty",
      "world identity",
      "default states",
      "batch flush",
      "Clear 7 0x00000000 1 0",
      "batch flush",
      "Viewport 0 0 320 240",
  };
  EXPECT_EQ(dev.backend.log, expected);
  EXPECT_TRUE(g_GpuDisplay.deviceReady);
  EXPECT_EQ(g_GpuDisplay.antialiasSupported, 2 | 4 | 8 | 16);
}

TEST_F(GpuDevice, FrameBeginsOnScreenTargetAndEndsWithCopyAndPresent) {
  RecordingDevice dev(0, 320, 240);
  dev.backend.vblank = false;
  g_FrameTiming.targetFrameRate = 60;
  g_FrameTiming.swapInterval = 0;  // not paced by vertical sync: no wait is asked for
  dev.Mark();
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR, 0xFF0000FFu, 1.0f, 0);
  ASSERT_TRUE(End_Frame(true));
  std::vector<std::string> begin = {"CreateTexture tex2 16x16 format 6 levels 1 samples 1",
                                    "Upload tex2 level 0 (0,0) 16x16 pitch 64"};
  for (int s = 0; s < 8; ++s) begin.push_back("BindTextureStage " + std::to_string(s) + " white");
  const Lines frame = {
      "batch flush",
      "BindTargets screen none none none depth screen",
      "overlay frame",
      "batch flush",
      "Clear 1 0xff0000ff 1 0",
      "overlay draw",
      "batch flush",
      "batch end frame",
      "ShowWindow",
      // the copy onto the presented image
      "batch flush", "BindTargets backbuffer", "batch flush", "BindTargets backbuffer", "batch flush",
      "BindTargets backbuffer", "batch flush", "BindTargets backbuffer",
      "matrices identity",
      "CopyState on",
      "Viewport 0 0 320 240",
      "DrawQuad screen (-1,-1,0,1) (-1,1,0,0) (1,-1,1,1) (1,1,1,0)",
      "batch flush",
      "matrices restored",
      "CopyState off",
      "Viewport 0 0 320 240",
      "batch flush",
      "BindTargets screen none none none depth screen",
      "Present 0",
  };
  begin.insert(begin.end(), frame.begin(), frame.end());
  EXPECT_EQ(dev.backend.log, begin);
  EXPECT_TRUE(g_GpuFrame.presented);
  EXPECT_EQ(g_GpuFrame.sceneBegun, 0);
}

TEST_F(GpuDevice, FrameIsBegunOnceAndNotEndedTwice) {
  RecordingDevice dev;
  ASSERT_TRUE(Start_Frame());
  dev.Mark();
  ASSERT_TRUE(Start_Frame());  // already begun: binds nothing again
  EXPECT_TRUE(dev.backend.Matching("BindTargets").empty());
  ASSERT_TRUE(End_Frame(false));
  dev.Mark();
  ASSERT_TRUE(End_Frame(false));
  EXPECT_TRUE(dev.backend.Matching("overlay draw").empty());
  EXPECT_TRUE(dev.backend.Matching("Present").empty());
}

TEST_F(GpuDevice, PendingDisplayResetCopiesButNeitherWaitsNorPresents) {
  RecordingDevice dev;
  g_FrameTiming.swapInterval = 1;
  g_FrameDisplay.resetCountdown = 1;
  Start_Frame();
  dev.Mark();
  End_Frame(true);
  EXPECT_EQ(dev.backend.Matching("DrawQuad").size(), 1u);
  EXPECT_TRUE(dev.backend.Matching("Present").empty());
  EXPECT_TRUE(dev.backend.Matching("WaitForVBlank").empty());
  g_FrameDisplay.resetCountdown = 0;
}

TEST_F(GpuDevice, NoDeviceMeansNoFramesAndAReport) {
  RecordingBackend backend;
  backend.createDeviceResult = GPU_E_FAIL;
  Gpu_InstallServices(&backend);
  EXPECT_FALSE(GR_D3D_Init(320, 240, 0));
  EXPECT_FALSE(Start_Frame());
  EXPECT_FALSE(End_Frame(true));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Win32 function failed: HRESULT: 0x80004005\n\nCall:  at line ", 0), 0u);
  EXPECT_NE(Boxes()[0].find("in file /device.cpp"), std::string::npos);
  GR_D3D_Finish();
  Gpu_Uninstall();
}

TEST_F(GpuDevice, LostDeviceAtPresentIsRecoveredInOrder) {
  for (GpuResult lost : {GPU_ERROR_DEVICE_REMOVED, GPU_ERROR_DEVICE_RESET}) {
    RecordingDevice dev(0, 200, 100);
    CDeviceTexture* tex = GR_D3D_CreateTexture(4, 4, 0, 0, GPU_FORMAT_RGBA8);
    GR_D3D_SetTexture(1, tex);
    ASSERT_NE(tex->resources, nullptr);
    dev.backend.presentResults = {lost};
    Start_Frame();
    dev.Mark();
    End_Frame(true);
    const Lines after = dev.backend.Matching("");
    auto at = [&](const std::string& l) {
      for (size_t i = 0; i < after.size(); ++i)
        if (after[i] == l) return static_cast<int>(i);
      return -1;
    };
    const int present = at("Present 0");
    ASSERT_GE(present, 0);
    const Lines tail(after.begin() + present + 1, after.end());
    // tex1 the screen target, tex2 the test's texture, tex3 the white texture.
    const Lines expected = {
        "ReleaseSwapChain", "BindTargets backbuffer", "surfaces freed",
        "ReleaseTexture tex3", "ReleaseTexture tex1", "device objects released", "ReleaseTexture tex2",
        "state objects released", "ReleaseDevice",
        "CreateDevice", "BindTargets backbuffer", "CreateSwapChain 200x100", "BindTargets backbuffer",
        "Viewport 0 0 200 100", "Clear 1 0xff000000 1 0",
        "CreateTexture tex4 200x100 format 6 levels 1 samples 1 target depth",
        "device objects made", "state dirty"};
    EXPECT_EQ(tail, expected) << lost;
    EXPECT_EQ(tex->resources, nullptr);  // made again when next used
    EXPECT_TRUE(g_GpuDisplay.deviceReady);
    EXPECT_TRUE(Boxes().empty());
    GR_D3D_FreeTexture(tex);
  }
}

TEST_F(GpuDevice, OccludedPresentRebuildsOnlyWithFocus) {
  static int64_t now = 0;
  static int64_t slept = 0;
  now = slept = 0;
  const FrameClock clock{[](void*) { return now; }, [](void*, int64_t us) { slept += us; now += us; },
                         [](void*, int64_t us) { return us; }, nullptr};
  FrameTick_SetClock(&clock);
  RecordingDevice dev(0, 64, 32);
  dev.backend.focus = false;
  dev.backend.presentResults = {GPU_STATUS_OCCLUDED};
  Start_Frame();
  dev.Mark();
  End_Frame(true);
  EXPECT_TRUE(dev.backend.Matching("ResizeSwapChain").empty());
  dev.backend.focus = true;
  dev.backend.presentResults = {GPU_STATUS_OCCLUDED};
  Start_Frame();
  dev.Mark();
  End_Frame(true);
  EXPECT_EQ(dev.backend.Matching("ResizeSwapChain"), Lines{"ResizeSwapChain 64x32"});
  EXPECT_EQ(dev.backend.Matching("CreateTexture").size(), 1u);  // the screen render target again
  EXPECT_EQ(console.Count("Resizing swap chain...\n"), 1);
  EXPECT_EQ(slept, 1000000);  // and a second's rest
  FrameTick_SetClock(nullptr);
}

TEST_F(GpuDevice, OtherPresentFailuresAreReportedOnceWhileTheDeviceIsLost) {
  RecordingDevice dev;
  dev.backend.presentResults = {GPU_E_OUTOFMEMORY};
  Start_Frame();
  End_Frame(true);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Win32 function failed: HRESULT: 0x8007000e\n\nCall:  at line 0 in file ");
  // A removed device whose reason is also "removed" goes to the debug console only, and
  // further failures stay silent until a device is made again.
  dev.backend.removedReason = GPU_ERROR_DEVICE_REMOVED;
  GR_D3D_CheckHResult(GPU_ERROR_DEVICE_REMOVED, "call", "C:\\src\\gpu\\x.cpp", 7);
  GR_D3D_CheckHResult(GPU_ERROR_DEVICE_REMOVED, "call", "x.cpp", 8);
  EXPECT_EQ(Boxes().size(), 1u);
  ASSERT_EQ(console.Count("Win32 function failed: HRESULT: 0x887a0005\n\nCall: call at line 7 in file \\x.cpp"
                          "\nDevice lost - reason: 0x887a0005\n"),
            1);
}

TEST_F(GpuDevice, AntialiasNeedsBothColourAndDepthSupport) {
  RecordingBackend backend;
  backend.depthSamples = 2 | 4;  // 8 for colour but not for depth
  Gpu_InstallServices(&backend);
  ASSERT_TRUE(GR_D3D_Init(64, 64, 0));
  EXPECT_EQ(g_GpuDisplay.antialiasSupported, 2 | 4);
  GR_Display_SetAntialias(8);
  EXPECT_EQ(g_GpuDisplay.antialiasLevel, 0);
  GR_Display_SetAntialias(4);
  EXPECT_EQ(g_GpuDisplay.antialiasLevel, 4);
  // Render targets made now draw into a multisampled buffer and resolve when sampled.
  CDeviceTexture* rt = GR_D3D_CreateTexture(8, 8, 0, DEVTEX_CREATE_RENDER_TARGET, GPU_FORMAT_RGBA8);
  GR_D3D_SetTarget(0, rt);
  ASSERT_NE(rt->resources, nullptr);
  EXPECT_EQ(rt->resources->desc.samples, 4);
  GR_D3D_SetTarget(0, GR_D3D_ScreenTarget());
  backend.log.clear();
  GR_D3D_SetTexture(0, rt);
  EXPECT_EQ(backend.Matching("Resolve").size(), 1u);
  GR_D3D_FreeTexture(rt);
  GR_D3D_Finish();
  Gpu_Uninstall();
}

TEST_F(GpuDevice, FullscreenStartUsesTheMonitorAndLeavingRestoresTheWindowedSize) {
  RecordingDevice dev(WINDOW_FLAG_FULLSCREEN, 1280, 720);
  EXPECT_EQ(dev.backend.Matching("CreateSwapChain"), Lines{"CreateSwapChain 1920x1080 fullscreen"});
  EXPECT_TRUE(g_GpuDisplay.fullscreenActive);
  g_GpuDisplay.fullscreenRequested = false;
  dev.Mark();
  ASSERT_TRUE(GR_Display_Reset());
  EXPECT_EQ(dev.backend.Matching("ResizeSwapChain"), Lines{"ResizeSwapChain 1280x720"});
  EXPECT_EQ(g_GpuDisplay.displayBufferWidth, 1280);
  EXPECT_EQ(g_GpuDisplay.displayBufferHeight, 720);
  EXPECT_FALSE(g_GpuDisplay.fullscreenActive);
  EXPECT_EQ(GR_D3D_ScreenTarget()->width, 1280);
  EXPECT_EQ(g_GpuDisplay.startWindowedWidth, -1);
  EXPECT_EQ(dev.backend.Matching("states reapplied").size(), 1u);
}

TEST_F(GpuDevice, DisplayValuesReachTheFrameTickAndTheDisplayVariable) {
  RecordingDevice dev(WINDOW_FLAG_VSYNC);
  dev.backend.refreshRate = 144.0f;
  Start_Frame();
  End_Frame(true);
  EXPECT_FLOAT_EQ(g_FrameDisplay.refreshRate, 144.0f);
  EXPECT_TRUE(g_FrameDisplay.vsync);
  ASSERT_NE(g_RunnerServices, nullptr);
  EXPECT_NE(g_RunnerServices->startFrame, nullptr);
  EXPECT_NE(g_RunnerServices->resetDisplay, nullptr);
  const VariableServiceCores* display = g_VariableServices[VARIABLE_SERVICE_DISPLAY];
  ASSERT_NE(display, nullptr);
  RValue v;
  ASSERT_TRUE(display->read("display_aa", nullptr, 0, &v));
  EXPECT_EQ(v.val, 30.0);
}

}  // namespace

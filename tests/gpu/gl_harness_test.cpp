// A writer-built game run by the frame driver on the OpenGL back end: what a frame draws into
// the screen render target is what the presented image shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/platform/message_box.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/objects/event_dispatch.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glgame", "display_name": "GL", "room_order": ["room0"],
             "window_width": 48, "window_height": 24},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 64, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 48, "height": 24, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlHarness, ClearedFrameIsPresentedAndTopLeftStaysTopLeft) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  CDeviceTexture* dot = nullptr;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0xFF0000FFu, 1.0f, 0);
    if (h.frame < 3) return;
    // From frame 3 on, a white texel is written at the target's top-left.
    if (!dot) {
      const uint32_t white = 0xFFFFFFFFu;
      dot = GR_D3D_CreateTextureFromPixels(&white, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
    }
    GR_D3D_EnsureResources(dot, true, 0, nullptr, 0, 0);
    const float r = -1.0f + 2.0f / 48.0f, b = 1.0f - 2.0f / 24.0f;
    const GpuQuadVertex quad[4] = {{-1, b, 0, 1}, {-1, 1, 0, 0}, {r, b, 1, 1}, {r, 1, 1, 0}};
    Gpu_Backend()->DrawQuad(dot->resources, quad);
  };
  std::vector<uint8_t> red, marked, screen;
  int32_t w = 0, hgt = 0, sw = 0, sh = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CapturePresented(&red, &w, &hgt));
    }
    if (frame == 4) {
      ASSERT_TRUE(Harness::CapturePresented(&marked, &w, &hgt));
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &sw, &sh));
      GR_D3D_FreeTexture(dot);
    }
  };
  EXPECT_EQ(h.RunGame(4), 0);
  ASSERT_EQ(w, 48);
  ASSERT_EQ(hgt, 24);
  ASSERT_EQ(red.size(), 48u * 24u * 4u);
  for (size_t i = 0; i < red.size(); i += 4) {
    ASSERT_EQ(red[i], 255) << i;
    ASSERT_EQ(red[i + 1], 0) << i;
    ASSERT_EQ(red[i + 2], 0) << i;
  }
  const std::vector<uint8_t> whitePixel = {255, 255, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(marked.begin(), marked.begin() + 4), whitePixel);
  EXPECT_EQ(std::vector<uint8_t>(screen.begin(), screen.begin() + 4), whitePixel);
  EXPECT_EQ(marked[4], 255);  // the next pixel along the top row is red again
  EXPECT_EQ(marked[5], 0);
  EXPECT_EQ(marked[48 * 4 + 1], 0);  // and so is the one below it
  EXPECT_TRUE(h.error.lines.empty());
}

TEST(GlHarness, NoDeviceEndsTheRunCleanlyAfterAReport) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  RecordingBackend backend;
  backend.createDeviceResult = GPU_E_FAIL;
  Gpu_InstallServices(&backend);
  static int boxes = 0;
  boxes = 0;
  const MessageBoxProviderFn saved = g_MessageBoxProvider;
  g_MessageBoxProvider = [](const char*) {
    ++boxes;
    return MESSAGE_BOX_OK;
  };
  const int32_t code = h.RunGame(5);
  g_MessageBoxProvider = saved;
  Gpu_Uninstall();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(h.ticks, 0);
  EXPECT_TRUE(h.events.empty());  // no event of the game ran
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(h.error.Has("Graphics: no OpenGL 3.3 core context could be made; the game ends.\n"));
}

TEST(GlHarness, HeadlessRunMakesNoDevice) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  RecordingBackend backend;
  Gpu_InstallServices(&backend);
  h.RunGame(3, "-headless");
  Gpu_Uninstall();
  EXPECT_TRUE(backend.Matching("CreateDevice").empty());
}

// window_device answers the device's native context, the one os_get_info lists with the
// renderer's name; a run without a device answers a null pointer.
TEST(GlHarness, WindowDeviceIsTheContextTheAdapterMapNames) {
  for (const bool gl : {true, false}) {
    SCOPED_TRACE(gl);
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    h.gl = gl;
    void* device = reinterpret_cast<void*>(1);
    void* listed = reinterpret_cast<void*>(1);
    std::string description;
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code != 0 || h.frame != 1) return;
      RValue r = drawtest::Call("window_device");
      EXPECT_EQ(RValueKindOf(&r), RVK_PTR);
      device = r.ptr;
      RValue info = drawtest::Call("os_get_info");
      const int32_t map = static_cast<int32_t>(info.val);
      RValue key;
      RValueInitString(&key, "video_d3d11_device");
      if (const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->FindEntry(&key) : nullptr) listed = e->value.ptr;
      RValueDestroy(&key);
      RValueInitString(&key, "video_adapter_description");
      if (const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->FindEntry(&key) : nullptr)
        description = e->value.pRefString && e->value.pRefString->text ? e->value.pRefString->text : "";
      RValueDestroy(&key);
    };
    EXPECT_EQ(h.RunGame(1), 0);
    EXPECT_EQ(device, listed);
    if (gl) {
      EXPECT_NE(device, nullptr);
      EXPECT_FALSE(description.empty());
    } else {
      EXPECT_EQ(device, nullptr);
      EXPECT_EQ(description, "");
    }
  }
}

}  // namespace

// The view matrices of a rectangle without a view area: the same picture as the full view set-up,
// with the recorded area and culling bounds left as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gpu/device.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/recording/recording_backend.h"

namespace {

TEST(ViewMatrices, MatchTheViewAreaButRecordNoArea) {
  RecordingBackend backend;
  g_GpuDisplay = GpuDisplayState{};
  Gpu_InstallServices(&backend);
  ASSERT_TRUE(GR_D3D_Init(320, 240, 0));
  GR_SetViewArea(10, 20, 300, 200, 30);
  Matrix4 wvp = g_GpuView.slots[MATRIX_WVP];
  float area[5], bounds[4];
  std::memcpy(area, g_GpuView.viewArea, sizeof area);
  std::memcpy(bounds, g_GpuView.viewBounds, sizeof bounds);
  GR_SetViewArea(0, 0, 64, 64, 0);
  GR_SetViewMatrices(10, 20, 300, 200, 30);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(g_GpuView.slots[MATRIX_WVP].m[i], wvp.m[i]) << i;
  EXPECT_EQ(g_GpuView.viewArea[2], 64.0f);  // still the last view area
  EXPECT_NE(g_GpuView.viewBounds[2], bounds[2]);
  GR_D3D_Finish();
  Gpu_Uninstall();
  g_GpuDisplay = GpuDisplayState{};
}

}  // namespace

// The OpenGL back end presenting into an SDL window (SDL's offscreen video driver, so no
// display is needed): the window's owner keeps the window, the back end draws into it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <array>
#include <cstdlib>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/gpu/gpu_services.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

TEST(GlSdlWindow, ClearedFrameReachesTheWindow) {
  // SDL_Quit unloads the GL libraries SDL opened; kept loaded, what they hold for the process
  // stays reachable from their own data instead of showing as leaks of unknown origin.
  for (const char* lib : {"libGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("gpu", 0, 0, 32, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  g_GpuDisplay = GpuDisplayState{};
  g_FrameTiming = FrameTiming{};
  GpuBackend* backend = GlBackend_Create(GlSurface_CreateSdlWindow(window));
  Gpu_InstallServices(backend);
  EXPECT_TRUE(GR_D3D_Init(32, 16, 0));
  if (GR_HasDevice()) {
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(GPU_CLEAR_COLOUR, 0xFF00FF00u, 1.0f, 0);
    ASSERT_TRUE(End_Frame(false));
    // The copy onto the window's back buffer, read before a swap leaves it undefined.
    GR_D3D_DrawScreenToBackBuffer();
    std::array<uint8_t, 4> corner{};
    ASSERT_TRUE(backend->ReadPixels(nullptr, 31, 15, 1, 1, corner.data()));
    EXPECT_EQ(corner, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(End_Frame(true));  // and the swap itself succeeds
  }
  GR_D3D_Finish();
  Gpu_Uninstall();
  delete backend;
  SDL_DestroyWindow(window);  // still the owner's after the back end is gone
  SDL_Quit();
}

}  // namespace

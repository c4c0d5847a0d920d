// Bits of the game's window flags (from the data file's header), shared by the window and the
// graphics device.
#pragma once
#include <cstdint>

constexpr uint32_t WINDOW_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t WINDOW_FLAG_VSYNC = 0x2;
constexpr uint32_t WINDOW_FLAG_INTERPOLATE = 0x8;
constexpr uint32_t WINDOW_FLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t WINDOW_FLAG_SHOW_CURSOR = 0x20;
constexpr uint32_t WINDOW_FLAG_RESIZABLE = 0x40;
// One bit read two ways: the window is made without borders, and the device shows it once
// before the first present instead of ten times.
constexpr uint32_t WINDOW_FLAG_BORDERLESS = 0x4000;
constexpr uint32_t WINDOW_FLAG_SHOW_ONCE = 0x4000;

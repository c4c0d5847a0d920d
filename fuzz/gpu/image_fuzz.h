// Shared by the image decoder fuzz targets: a quiet debug console, and a check that a decoded
// buffer is whole.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"

inline void ImageFuzz_Quiet() {
  static CaptureConsole* quiet = [] {
    auto* c = new CaptureConsole();
    g_DebugConsole = c;
    return c;
  }();
  quiet->lines.clear();
}

inline void ImageFuzz_Check(uint8_t* pixels, int32_t w, int32_t h) {
  if (!pixels) return;
  if (w <= 0 || h <= 0) __builtin_trap();
  volatile uint8_t last = pixels[static_cast<size_t>(w) * h * 4 - 1];
  (void)last;
  VN_FREE(pixels);
}

// The debug overlay: the frame-rate line with the frame's timing bars, the header panel with its
// switches, drawn over each frame before it is presented; its own small font and helpers, the
// timing markers other code brackets its work with, and the frame rate fps_real reads.
#pragma once
#include <cstdint>

#include "engine/gpu/debug_timing.h"

// The flags word (the command line's "-debug" and "-audiodebug", show_debug_overlay, the
// header's switches).
constexpr uint32_t DEBUG_OVERLAY_HEADER = 0x01;
constexpr uint32_t DEBUG_OVERLAY_FPS = 0x02;
constexpr uint32_t DEBUG_OVERLAY_SWITCHES = 0x08;
constexpr uint32_t DEBUG_OVERLAY_AUDIO = 0x10;
uint32_t DebugOverlay_Flags();
void DebugOverlay_SetFlags(uint32_t flags);

constexpr int32_t DEBUG_LINE_HEIGHT = 15;

// Graphics start-up: the font page; markers cleared.
void DebugOverlay_Init();
// The end of every frame: the statistics, the clicks on the overlay, and its drawing.
void DebugOverlay_Draw();
// Back to the start values (a new run, tests).
void DebugOverlay_Reset();

// The header's lines, cut to size bytes.
void DebugOverlay_FormatBanner(char* out, int32_t size);
bool DebugOverlay_FormatGameLine(char* out, int32_t size);  // false without a general chunk

// The drawing set-up the overlay draws under (window pixels, y down, the font page bound).
void DebugOverlay_Begin();
void DebugOverlay_End();

// Text in the overlay's font; each answers the width drawn (truncated).
int32_t DebugDraw_TextScaled(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                             int32_t maxChars);
int32_t DebugDraw_Text(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugDraw_TextCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugDraw_TextWidth(const char* text, int32_t length);
void DebugDraw_FillRect(float x, float y, float width, float height, uint32_t colour);

// A tap: column and row of a 10 x 10 grid over the window, and a tolerance in cells.
constexpr uint32_t DebugTap(uint32_t column, uint32_t row, uint32_t tolerance) {
  return column | (row << 8) | (tolerance << 16);
}
// Advances the shared progress with a tap at window position (x, y) of a W x H window; true
// when the table's last tap matched.
bool TapSequence_Advance(const uint32_t* table, int32_t length, float x, float y, float width, float height);
// The same with the mouse position of device 0 over the stored window size.
bool TapSequence_Test(const uint32_t* table, int32_t length);
void TapSequence_Reset();

// The pipeline's overlay hooks.
void DebugOverlay_Install();

// The high-score built-ins (registered with the interaction family) and the table's file in
// the save area.
#pragma once
#include <cstdint>

// Registers the built-ins and clears the table.
void HighScoreBuiltins_Register();
// Clears the table, then reads "hiscore.dat" from the save area when there is one; run once
// the game's name has named the save area.
void HighScore_Load();
// Writes the table to "hiscore.dat" (replaced whole) when it changed; a failed write is skipped.
void HighScore_Save();

// draw_highscore's drawing, filled by the drawing layer; null draws nothing.
extern void (*g_HighScoreDraw)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

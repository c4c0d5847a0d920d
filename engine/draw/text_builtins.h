// The text built-ins: drawing, measuring, the current font and the two text alignments.
#pragma once
#include <cstdint>

void TextBuiltins_Register();

// What compiled game code calls directly.
void GR_Draw_SetFont(int32_t font);
void GR_Draw_SetHAlign(int32_t value);
void GR_Draw_SetVAlign(int32_t value);

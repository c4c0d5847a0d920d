// The sprite-drawing built-ins and the sprite and texture queries (the graphics family), and the
// nine-slice entries of the resource family.
#pragma once
#include <cstdint>

// The factor texture images are decoded at (a power of two; 1 at start).
extern int32_t g_TextureGlobalScale;

void SpriteBuiltins_Register();
void SpriteBuiltins_ReplaceResourceEntries();

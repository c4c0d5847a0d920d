// The sprite-drawing built-ins and the sprite and texture queries (the graphics family), and the
// nine-slice entries of the resource family.
#pragma once

void SpriteBuiltins_Register();
void SpriteBuiltins_ReplaceResourceEntries();

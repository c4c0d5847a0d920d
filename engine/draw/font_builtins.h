// The font built-ins: font descriptions, textures and texture coordinates, glyph caching and
// the distance-field switches of FreeType fonts.
#pragma once

void Font_RegisterBuiltins();

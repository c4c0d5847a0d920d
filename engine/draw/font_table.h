// The font table: every font of the data file's FONT chunk and every font a script adds, by
// index; FreeType's set-up and the lookup of the distance-field shader.
#pragma once
#include <cstdint>

class CFontTW;

// FreeType set-up and an empty table (before the data file's chunks are read).
void Font_Init();
// FONT: false, with the reason on the error console, when a record, glyph or kerning list lies
// outside the chunk or a page-entry offset is not a TPAG entry; the table is left empty then.
// formatVersion is the header's format byte (17 and later: the newer record).
bool Font_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, uint8_t formatVersion);
void Font_FindSDFShader();
int32_t Font_SDFShader();  // the shader index, -1 when the data file has none

int32_t Font_Add(const char* fileName, double size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
CFontTW* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);  // "<undefined>" for an invalid index
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
int32_t Font_TableSize();  // entries in use, empty ones included: the next index
void Font_FreeAll();

// Where system fonts are looked for ("/usr/share/fonts" unless set; null restores it).
void Font_SetSystemFontFolder(const char* folder);

// Puts the font table's steps into the data-file loader and the built-in registration.
void Draw_InstallFonts();

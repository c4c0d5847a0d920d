// The sprite table: every sprite of the game by index, the name map, the SPRT chunk walk and
// the run-time operations that add, replace, copy and delete sprites.
#pragma once
#include <cstdint>

class CSprite;

void Sprite_Init();
// The SPRT payload at [offset, offset + size) of the image (which has a NUL after its last
// byte); page entries must be entries of the TPAG payload [tpagOffset, tpagOffset + tpagSize).
// False, with the reason on the error console and an empty table, when a record is broken.
bool Sprite_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, uint32_t tpagOffset,
                      uint32_t tpagSize, bool format2);
void Sprite_InitTextures();
void Sprite_FreeAll();

CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
const char* Sprite_GetName(int32_t index);  // "<undefined>" for no sprite
int32_t Sprite_FindByName(const char* name);
int32_t Sprite_CountExisting();
int32_t Sprite_Count();  // slots, empty ones included
// Frames for layer animation: 0 for no sprite (and for skeletons until their runtime exists).
int32_t Sprite_GetFrameCount(int32_t index);

int32_t Sprite_CreateNew();
int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
                   int32_t originY);
bool Sprite_Replace(int32_t index, const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    int32_t originX, int32_t originY);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
bool Sprite_Delete(int32_t index);

// Marks the box of every instance of the current room (active or deactivated) that shows the
// sprite; instances that only use it as their mask are left alone.
void Room_InvalidateSpriteBBoxes(int32_t sprite);

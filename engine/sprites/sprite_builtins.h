// The sprite-drawing built-ins and the sprite and texture queries (the graphics family), and the
// nine-slice entries of the resource family.
#pragma once

void SpriteBuiltins_Register();
void SpriteBuiltins_ReplaceResourceEntries();
// The skeleton built-ins (skeleton_builtins.cpp), part of the graphics family.
void SkeletonBuiltins_Register();

#include <cstdint>

class CInstance;

// The cores compiled game code calls with its instance: a negative subimage is the instance's
// own frame (truncated); a missing sprite raises its message.
void GR_Draw_Self(CInstance* instance);
void GR_Draw_Sprite(CInstance* instance, int32_t sprite, float subimage, float x, float y);
void GR_Draw_SpriteExt(CInstance* instance, int32_t sprite, float subimage, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha);
void GR_Draw_SpritePart(CInstance* instance, int32_t sprite, int32_t subimage, float left, float top, float width,
                        float height, float x, float y);

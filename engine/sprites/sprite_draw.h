// Sprite drawing: a frame of a sprite into the vertex batch, culled against the view first, and
// the sphere test the culling uses.
#pragma once
#include <cstdint>

class CSprite;
class CInstance;

// While set (the GUI pass), sprite draws skip the view test.
extern bool g_DrawNoCulling;
// The instance whose skeleton sprite is being drawn; null otherwise.
extern CInstance* Sprite_CurrentDrawInstance;
// Tiled draws stop adding copies past this many.
constexpr int64_t SPRITE_MAX_TILES = 65536;

// A sphere at the point (null: the origin of the world matrix, untranslated) may be seen in the
// current view: false when it lies wholly behind one of the frustum planes.
bool Draw_SphereInView(const float* point, float radius);

void SpriteDraw(CSprite* sprite, float subimage, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, float subimage, float x, float y);

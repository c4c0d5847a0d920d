// The sprite table: every sprite of the game by index, the name map, the SPRT chunk walk and
// the run-time operations that add, replace, copy and delete sprites.
#pragma once
#include <cstdint>

class CSprite;
struct HTTP_REQ_CONTEXT;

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

// Sprites fetched over HTTP: the record of one request, made by the starter and deleted by the
// clean-up callback. The completion runs on the main thread in the request pass: it fills the
// sprite when a picture arrived and always answers the "Image Loaded" subtype with its map
// ("filename", "id", "http_status", "status").
constexpr int32_t SPRITE_IMAGE_LOADED_SUBTYPE = 60;
constexpr int32_t SPRITE_LOAD_PRECISE = 1;
constexpr int32_t SPRITE_LOAD_REMOVE_BACKGROUND = 2;
constexpr int32_t SPRITE_LOAD_SMOOTH = 4;
struct SpriteLoadRequest {
  int32_t index;
  int32_t frames;
  int32_t originX;
  int32_t originY;
  int32_t flags;
};
// Appends an empty "__newsprite%d" slot (its index to *index) and the record that fills it.
SpriteLoadRequest* Sprite_CreateForAsyncLoad(int32_t* index, int32_t originX, int32_t originY, int32_t frames,
                                             int32_t flags);
int Sprite_AsyncLoadComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
void Sprite_AsyncRequestFree(HTTP_REQ_CONTEXT* request);

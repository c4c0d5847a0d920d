// The texture-group table read from the data file's TGIN chunk, each group's status, the group
// loads and unloads scripts ask for, and the texture debug level with its two log lines.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gpu/texture_group.h"

class CDeviceTexture;

struct TextureGroupRecord {
  TextureGroup base{};
  std::vector<int32_t> textures;  // texture ids once the pages are read
  std::vector<int32_t> sprites;
  std::vector<int32_t> fonts;
  std::vector<int32_t> tilesets;
};

// TGIN payload [offset, offset + size) of the image; false, with the reason on the error
// console and no groups kept, for a version above 1 or anything outside the chunk or file.
bool TextureGroup_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
// Page indices to texture ids, then each listed texture takes its group's index, its place in
// the group's list as its file index, and the internal mark of "__KX__" groups.
void TextureGroup_ResolveTextureIds();
void TextureGroup_FreeAll();

int32_t TextureGroup_Count();
TextureGroupRecord* TextureGroup_Get(int32_t index);
// The group of that exact name (its index into *index), or null.
TextureGroupRecord* TextureGroup_FindByName(const char* name, int32_t* index);
// 0 unloaded, 1 loading, 2 loaded, 3 fetched; -1 for a bad index.
int32_t TextureGroup_GetStatus(int32_t index);
// Recomputes loaded and fetched from the group's textures; a bad index does nothing.
void TextureGroup_UpdateStatus(int32_t index);

// The loader's settings that scripts change.
struct TextureLoadSettings {
  bool implicitLoading = true;
  bool debug = false;
  bool asynchronous = true;
  int32_t defaultSprite = -1;
  int32_t debugDisplay = 0;  // the debug overlay's flags: 128 shows the group panel
};
extern TextureLoadSettings g_TextureLoadSettings;

// Whether a texture's device resources exist.
bool Texture_IsResident(const CDeviceTexture* device);

// 0 prints nothing; 1 the lines of textures in a group; 2 and above every texture's.
extern int32_t g_TextureDebugLevel;
void Texture_LogFlushed(const CDeviceTexture* device);
void Texture_LogUnpacked(const CDeviceTexture* device);

// The font table, the FONT chunk reader and the distance-field shader lookup.
#include "engine/draw/font_table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/utf8.h"
#include "engine/draw/font.h"
#include "engine/draw/font_builtins.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_seams.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/font_chunk_seam.h"

namespace {

std::vector<CFontTW*> s_Fonts;
std::vector<char*> s_Names;
int32_t s_SdfShader = -1;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  auto* copy = static_cast<char*>(VN_ALLOC(std::strlen(text) + 1));
  if (copy) std::strcpy(copy, text);
  return copy;
}

void ClearTable() {
  for (CFontTW* f : s_Fonts) delete f;
  for (char* n : s_Names) VN_FREE(n);
  s_Fonts.clear();
  s_Names.clear();
}

bool Valid(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Fonts.size() && s_Fonts[index] != nullptr;
}

// Appends a built font when it came out valid; the index or -1.
int32_t Append(std::unique_ptr<CFontTW> font) {
  if (!font->valid) return -1;
  const int32_t index = static_cast<int32_t>(s_Fonts.size());
  char name[32];
  std::snprintf(name, sizeof name, "__newfont%d", index);
  s_Names.push_back(CopyText(name));
  s_Fonts.push_back(font.release());
  return index;
}

bool Replace(int32_t index, std::unique_ptr<CFontTW> font) {
  if (!font->valid) return false;
  delete s_Fonts[index];
  s_Fonts[index] = font.release();
  return true;
}

std::string SpriteMap(int32_t sprite, int32_t first) {
  FontSpriteInfo info{};
  std::string map;
  if (!g_FontSpriteSeam.describe || !g_FontSpriteSeam.describe(sprite, &info)) return map;
  for (int32_t i = 0; i < info.frameCount; ++i) {
    char bytes[4];
    char* w = bytes;
    UTF8_PutChar(&w, static_cast<uint32_t>(first + i));
    map.append(bytes, static_cast<size_t>(w - bytes));
  }
  return map;
}

// --- FONT -----------------------------------------------------------------------------------

struct ChunkReader {
  const uint8_t* image;
  uint32_t imageSize;
  uint64_t begin, end;  // the chunk's payload

  bool Inside(uint64_t at, uint64_t bytes) const { return at >= begin && at <= end && bytes <= end - at; }
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
  }
  float F32(uint64_t at) const {
    float v;
    std::memcpy(&v, image + at, 4);
    return v;
  }
  // A zero-terminated text inside the image; null for 0 and for anything else.
  const char* Text(uint32_t at) const {
    if (at == 0 || at >= imageSize) return nullptr;
    if (!std::memchr(image + at, 0, imageSize - at)) return nullptr;
    return reinterpret_cast<const char*>(image + at);
  }
};

bool Refuse(uint32_t index, const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk FONT: font %u: %s\n", index, what);
  return false;
}

// One of the entries the texture layer read, or, when it read none of this image (a run without
// graphics), one that the loaded file's TPAG chunk lists.
const TPageEntry* FindPageEntry(uint8_t* image, uint32_t imageSize, uint32_t at) {
  for (int32_t i = 0, n = TexturePages_EntryCount(); i < n; ++i) {
    const TPageEntry* e = TexturePages_Entry(i);
    if (reinterpret_cast<const uint8_t*>(e) == image + at) return e;
  }
  const DataChunk* tpag = Data_FindChunk(Data_Tag("TPAG"));
  if (!tpag || image != Data_Image() || imageSize != Data_ImageSize()) return nullptr;
  if (tpag->size < 4 || uint64_t{tpag->offset} + tpag->size > imageSize) return nullptr;
  uint32_t count;
  std::memcpy(&count, image + tpag->offset, 4);
  if (count > (tpag->size - 4) / 4) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry;
    std::memcpy(&entry, image + tpag->offset + 4 + uint64_t{i} * 4, 4);
    if (entry == at && uint64_t{at} + sizeof(TPageEntry) <= imageSize) return reinterpret_cast<TPageEntry*>(image + at);
  }
  return nullptr;
}

bool ReadFont(const ChunkReader& r, uint8_t* image, uint32_t i, uint32_t at, bool newer, CFontTW* font,
              char** resourceName) {
  const uint32_t header = newer ? 56 : 44;
  if (!r.Inside(at, header)) return Refuse(i, "the record lies outside the chunk");
  const char* resource = r.Text(r.U32(at));
  const char* face = r.Text(r.U32(at + 4));
  if ((r.U32(at) && !resource) || (r.U32(at + 4) && !face)) return Refuse(i, "a name lies outside the file");
  const uint32_t word = r.U32(at + 20);
  const uint32_t entryAt = r.U32(at + 28);
  const TPageEntry* entry = nullptr;
  if (entryAt) {
    entry = FindPageEntry(image, r.imageSize, entryAt);
    if (!entry) return Refuse(i, "the page entry is not one of TPAG's");
  }
  const uint32_t count = r.U32(at + (newer ? 52 : 40));
  const uint64_t list = at + header;
  if (!r.Inside(list, uint64_t{count} * 4)) return Refuse(i, "the glyph list runs past the chunk");
  std::vector<FontGlyph*> glyphs;
  glyphs.reserve(count);
  for (uint32_t g = 0; g < count; ++g) {
    const uint32_t glyphAt = r.U32(list + uint64_t{g} * 4);
    if (!r.Inside(glyphAt, sizeof(FontGlyph)) || glyphAt % 2) return Refuse(i, "a glyph lies outside the chunk");
    auto* glyph = reinterpret_cast<FontGlyph*>(image + glyphAt);
    if (glyph->kerningCount < 0 || !r.Inside(glyphAt + uint64_t{sizeof(FontGlyph)}, uint64_t(glyph->kerningCount) * 4))
      return Refuse(i, "a glyph's kerning pairs run past the chunk");
    glyphs.push_back(glyph);
  }

  font->Release();
  font->TakeRecord(entry, std::move(glyphs));
  if (newer) {
    const float size = r.F32(at + 8);
    font->size = size < 0 ? -size : size;
    font->ascenderOffset = static_cast<int32_t>(r.U32(at + 40));
    font->ascender = static_cast<int32_t>(r.U32(at + 44));
    const int32_t spread = static_cast<int32_t>(r.U32(at + 48));
    font->sdfSpread = spread;
    font->sdfEnabled = spread > 0;
  } else {
    const int32_t size = static_cast<int32_t>(r.U32(at + 8));
    font->size = size < 0 ? -static_cast<double>(size) : size;
  }
  font->bold = r.U32(at + 12) != 0;
  font->italic = r.U32(at + 16) != 0;
  font->first = static_cast<int32_t>(word & 0xFFFF);
  if ((word >> 16) & 0xFF) font->charset = static_cast<int32_t>((word >> 16) & 0xFF);
  if (word >> 24) font->antialias = static_cast<int32_t>(word >> 24) - 1;
  font->last = static_cast<int32_t>(r.U32(at + 24));
  font->xScale = r.F32(at + 32);
  font->yScale = r.F32(at + 36);
  font->name = CopyText(face);
  *resourceName = CopyText(resource);
  return true;
}

// --- Loader hooks ---------------------------------------------------------------------------

void RegisterBuiltins() { Font_RegisterBuiltins(); }

}  // namespace

void Font_Init() {
  ClearTable();
  Font_FreeDefault();
  Font_FreeTypeInit();
  s_SdfShader = -1;
}

bool Font_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, uint8_t formatVersion) {
  ClearTable();
  ChunkReader r{image, imageSize, offset, uint64_t{offset} + size};
  if (!image || r.end > imageSize || !r.Inside(offset, 4)) return Refuse(0, "the chunk lies outside the file");
  const uint32_t n = r.U32(offset);
  if (!r.Inside(uint64_t{offset} + 4, uint64_t{n} * 4)) return Refuse(0, "the font list runs past the chunk");
  const bool newer = formatVersion >= 17;
  s_Fonts.assign(n, nullptr);
  s_Names.assign(n, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = r.U32(uint64_t{offset} + 4 + uint64_t{i} * 4);
    if (at == 0) continue;
    auto font = std::make_unique<CFontTW>();
    char* resource = nullptr;
    if (!ReadFont(r, image, i, at, newer, font.get(), &resource)) {
      ClearTable();
      return false;
    }
    s_Fonts[i] = font.release();
    s_Names[i] = resource;
  }
  return true;
}

void Font_FindSDFShader() {
  s_SdfShader = g_FontShaderSeam.findByName ? g_FontShaderSeam.findByName("__kx_sdf_shader") : -1;
}

int32_t Font_SDFShader() { return s_SdfShader; }

int32_t Font_Add(const char* fileName, double size, bool bold, bool italic, int32_t first, int32_t last) {
  auto font = std::make_unique<CFontTW>();
  font->BuildFromFile(fileName, size, bold, italic, first, last);
  return Append(std::move(font));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_AddSpriteExt(sprite, SpriteMap(sprite, first).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto font = std::make_unique<CFontTW>();
  font->BuildFromSprite(sprite, map, proportional, separation);
  return Append(std::move(font));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_ReplaceSpriteExt(index, sprite, SpriteMap(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
  if (index < 0 || static_cast<size_t>(index) >= s_Fonts.size()) return false;
  auto font = std::make_unique<CFontTW>();
  font->BuildFromSprite(sprite, map, proportional, separation);
  return Replace(index, std::move(font));
}

bool Font_Delete(int32_t index) {
  if (!Valid(index)) return false;
  delete s_Fonts[index];
  s_Fonts[index] = nullptr;
  VN_FREE(s_Names[index]);
  s_Names[index] = nullptr;
  return true;
}

CFontTW* Font_Get(int32_t index) { return Valid(index) ? s_Fonts[index] : nullptr; }
bool Font_Exists(int32_t index) { return Valid(index); }

const char* Font_GetName(int32_t index) {
  if (!Valid(index) || !s_Names[index]) return "<undefined>";
  return s_Names[index];
}

int32_t Font_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Fonts.size(); ++i)
    if (s_Fonts[i] && s_Names[i] && std::strcmp(s_Names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t Font_Count() {
  int32_t n = 0;
  for (CFontTW* f : s_Fonts) n += f != nullptr;
  return n;
}

int32_t Font_TableSize() { return static_cast<int32_t>(s_Fonts.size()); }

void Font_FreeAll() {
  for (CFontTW* f : s_Fonts)
    if (f) f->ReleaseTexture();
  ClearTable();
  Font_FreeDefault();
  Font_FreeTypeDone();
  s_SdfShader = -1;
}

namespace {

// The distance-field shader and a script's shader come from the shader table.
void ApplyShader(int32_t shader) {
  Shader_Request(shader);
  if (Shader_BindingDirty()) Shader_Apply();
}
int32_t ShaderBaseStage(int32_t shader) {
  const CShader* s = Shader_Get(shader);
  return s && s->baseTexture >= 0 ? s->baseTexture : 0;
}
// Asset lookups: null, not "<undefined>", for an index without a font.
const char* FontAssetName(int32_t index) { return Font_Exists(index) ? Font_GetName(index) : nullptr; }

}  // namespace

void Draw_InstallFonts() {
  g_FontShaderSeam.findByName = Shader_FindByName;
  g_FontShaderSeam.current = Shader_Requested;
  g_FontShaderSeam.apply = ApplyShader;
  g_FontShaderSeam.baseTextureStage = ShaderBaseStage;
  g_AssetNameSeams[ASSET_FONT] = AssetNameSeam{Font_FindByName, FontAssetName};
  g_DataFontSeam.init = Font_Init;
  g_DataFontSeam.loadChunk = Font_LoadChunk;
  g_DataFontSeam.findSdfShader = Font_FindSDFShader;
  g_DataFontSeam.registerBuiltins = RegisterBuiltins;
  g_DataFontSeam.freeAll = Font_FreeAll;
}

// FreeType fonts: finding the file (save area, program folder, system fonts), the face, the
// glyph table with kerning, and the glyph cache's page.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/draw/font.h"
#include "engine/draw/font_cache.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/file_access.h"
#include "engine/io/file_system.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/builtin_vars_runner.h"

namespace {

constexpr size_t kPathMax = 2047;
std::string s_SystemFontFolder = "/usr/share/fonts";

int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>(std::clamp<FT_Pos>((v + 63) >> 6, INT32_MIN, INT32_MAX)); }
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

bool ClimbsOut(const char* name) { return std::strstr(name, "..") != nullptr; }

// A system font: the name as a path under the font folder, else the first file of that name
// anywhere below it (the folder is sorted by kind and family, names are what scripts know).
std::string FindSystemFile(const std::string& name) {
  if (name.empty() || name.size() > kPathMax) return {};
  std::string direct = s_SystemFontFolder + "/" + name;
  if (direct.size() <= kPathMax && File_ExistsUtf8(direct.c_str())) return direct;
  if (name.find('/') != std::string::npos) return {};
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(s_SystemFontFolder, ec), end;
  std::string found;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != name) continue;
    if (!it->is_regular_file(ec)) continue;
    const std::string path = it->path().string();
    if (found.empty() || path < found) found = path;  // the same file on every machine layout
  }
  return found;
}

uint8_t* ReadFontFile(const char* name, int64_t* size) {
  if (LoadSave_SaveFileExists(name)) return static_cast<uint8_t*>(LoadSave_ReadSaveFile(name, size));
  if (LoadSave_BundleFileExists(name)) return static_cast<uint8_t*>(LoadSave_ReadBundleFile(name, size));
  if (ClimbsOut(name)) return nullptr;  // system fonts are read from their folder only
  std::string path = FindSystemFile(name);
  if (path.empty()) path = FindSystemFile(std::string(name) + ".ttf");
  if (path.empty()) return nullptr;
  return static_cast<uint8_t*>(File_ReadWhole(path.c_str(), size));
}

}  // namespace

void Font_SetSystemFontFolder(const char* folder) { s_SystemFontFolder = folder ? folder : "/usr/share/fonts"; }

void CFontTW::BuildFromFile(const char* fileName, double pointSize, bool isBold, bool isItalic, int32_t firstChar,
                            int32_t lastChar) {
  Release();
  const char* file = fileName ? fileName : "";
  name = static_cast<char*>(VN_ALLOC(std::strlen(file) + 1));
  if (name) std::strcpy(name, file);
  size = std::fabs(pointSize);
  bold = isBold;
  italic = isItalic;
  first = std::max(firstChar, 0);
  last = std::min(lastChar, 255);
  charset = 0;
  antialias = g_FontAntialiasEnabled ? 3 : 0;

  int64_t length = 0;
  fileData = ReadFontFile(file, &length);
  if (!fileData || length <= 0 || length > INT32_MAX) {
    g_DebugConsole->Output("FreeType :: unable to find font file %s\n", file);
    valid = false;
    return;
  }
  fileSize = static_cast<int32_t>(length);

  FT_Face face = nullptr;
  FT_Error error = Font_FreeTypeLibrary()
                       ? FT_New_Memory_Face(Font_FreeTypeLibrary(), fileData, fileSize, 0, &face)
                       : FT_Err_Invalid_Library_Handle;
  if (error) {
    g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, file);
    valid = false;
    return;
  }
  cache_ = std::make_unique<FontGlyphCache>();
  cache_->face = face;

  // 26.6 points; a size past that range (or not a number) is a pixel size FreeType cannot set.
  const double scaled = pointSize * 64.0;
  error = scaled >= -2147483648.0 && scaled < 2147483648.0
              ? FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(scaled), 96, 96)
              : FT_Err_Invalid_Pixel_Size;
  if (error) {
    g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
    valid = false;
    return;
  }
  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error) {
    g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                           error);
    valid = false;
    return;
  }

  struct MapEntry {
    FT_ULong code;
    FT_UInt index;
  };
  std::vector<MapEntry> map, kerned;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    if (c >= 65536) continue;
    map.push_back({c, index});
    if (static_cast<int64_t>(c) >= first && static_cast<int64_t>(c) <= last) kerned.push_back({c, index});
  }
  glyphs.reserve(map.size() + 1);

  FontGlyph* space = AddOwnedGlyph(0);
  if (!space) {
    valid = false;
    return;
  }
  space->ch = 32;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT) == 0)
    space->shift = Clamp16(Ceil26(face->glyph->metrics.horiAdvance));

  const FT_Pos ascent = face->size->metrics.ascender;
  const bool hasKerning = FT_HAS_KERNING(face);
  std::vector<int16_t> pairs;
  for (const MapEntry& e : map) {
    pairs.clear();
    if (hasKerning && static_cast<int64_t>(e.code) >= first && static_cast<int64_t>(e.code) <= last) {
      for (const MapEntry& p : kerned) {
        FT_Vector k{};
        if (FT_Get_Kerning(face, p.index, e.index, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0) {
          pairs.push_back(static_cast<int16_t>(p.code));
          pairs.push_back(Clamp16(Ceil26(k.x)));
        }
      }
    }
    FontGlyph* g = AddOwnedGlyph(static_cast<int32_t>(pairs.size() / 2));
    if (!g) {
      valid = false;
      return;
    }
    g->ch = static_cast<int16_t>(e.code);
    g->x = g->y = -1;
    if (!pairs.empty()) std::memcpy(g + 1, pairs.data(), pairs.size() * sizeof(int16_t));
    if (FT_Load_Glyph(face, e.index, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g->w = Clamp16(Ceil26(m.width));
      g->h = Clamp16(Ceil26(ascent + m.height - m.horiBearingY));
      g->shift = Clamp16(Ceil26(m.horiAdvance));
      g->offset = Clamp16(Ceil26(m.horiBearingX));
    }
  }
  SortGlyphs();
  lineHeight = Ceil26(face->size->metrics.height);

  const int64_t page = FontGlyphCache_PageSize(g_FontTexturePageSize, Ceil26(face->size->metrics.height),
                                               Ceil26(face->size->metrics.max_advance),
                                               static_cast<int64_t>(glyphs.size()));
  textureId = GR_Texture_CreateBlank(static_cast<int32_t>(page), static_cast<int32_t>(page), GPU_FORMAT_RGBA8);
  CDeviceTexture* device = GR_Texture_GetDeviceTexture(textureId);
  if (!device) {
    Error_Raise("Couldn't initialise glyph cache due to missing texture");
    valid = false;
    return;
  }
  for (size_t i = 0, n = static_cast<size_t>(device->width) * device->height; i < n; ++i) {
    uint8_t* p = device->pixelBuffer + i * 4;
    p[0] = p[1] = p[2] = 0xFF;
    p[3] = 0;
  }
  cache_->device = device;
  cache_->textureId = textureId;
  cache_->pageWidth = device->width;
  cache_->pageHeight = device->height;
  cache_->padX = cache_->padY = 2;
  cache_->cellWidth = cache_->cellHeight = -1;
  cache_->cachedSpread = sdfSpread;
  slotsByGlyph_.assign(glyphs.size(), nullptr);
  quadPad = 0.0;
  pageWidth = device->width;
  pageHeight = device->height;
}

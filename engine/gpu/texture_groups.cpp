// The texture-group table, group status, group loads and unloads, and the texture log lines.
#include "engine/gpu/texture_groups.h"

#include <cstring>

#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"

TextureLoadSettings g_TextureLoadSettings;
int32_t g_TextureDebugLevel = 0;

namespace {

std::vector<TextureGroupRecord> s_Groups;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Refuse(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk TGIN: %s\n", what);
  s_Groups.clear();
  return false;
}

struct Reader {
  const uint8_t* image;
  uint32_t imageSize;
  uint64_t begin, end;
  bool Inside(uint64_t at, uint64_t bytes) const { return at >= begin && at <= end && bytes <= end - at; }
  // A NUL-terminated text of the image; "" for 0; null when it runs past the file.
  const char* Text(uint32_t at) const {
    if (at == 0) return "";
    if (at >= imageSize || !std::memchr(image + at, 0, imageSize - at)) return nullptr;
    return reinterpret_cast<const char*>(image + at);
  }
  // A count and its values; the list may lie anywhere in the file.
  bool List(uint32_t at, std::vector<int32_t>* out) const {
    out->clear();
    if (at == 0) return true;
    if (uint64_t{at} + 4 > imageSize) return false;
    const uint32_t n = ReadU32(image + at);
    if (n > (imageSize - at - 4) / 4) return false;
    out->resize(n);
    for (uint32_t i = 0; i < n; ++i) (*out)[i] = static_cast<int32_t>(ReadU32(image + at + 4 + 4 * i));
    return true;
  }
};

// The group's line of a device texture, or null when the level hides it.
const char* LogGroup(const CDeviceTexture* device, bool* grouped) {
  *grouped = false;
  if (g_TextureDebugLevel == 0 || !device || device->textureId < 0) return nullptr;
  const CTexture* t = GR_Texture_GetRecord(device->textureId);
  const TextureGroupRecord* g = t ? TextureGroup_Get(t->group) : nullptr;
  if (g) {
    *grouped = true;
    return g->base.name ? g->base.name : "";
  }
  return g_TextureDebugLevel > 1 ? "" : nullptr;
}

void Log(const char* what, const CDeviceTexture* device) {
  bool grouped = false;
  const char* name = LogGroup(device, &grouped);
  if (!name) return;
  if (grouped)
    g_DebugConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, name,
                           device->textureId, device->width, device->height);
  else
    g_DebugConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                           device->textureId, device->width, device->height);
}

}  // namespace

bool TextureGroup_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  s_Groups.clear();
  Reader r{image, imageSize, offset, uint64_t{offset} + size};
  if (!image || r.end > imageSize) return Refuse("the chunk lies outside the file");
  if (size == 0) return true;
  if (!r.Inside(offset, 8)) return Refuse("too short for its version and count");
  const auto version = static_cast<int32_t>(ReadU32(image + offset));
  if (version > 1) return Refuse("unknown version");
  const uint32_t n = ReadU32(image + offset + 4);
  if (!r.Inside(uint64_t{offset} + 8, uint64_t{n} * 4)) return Refuse("the group list runs past the chunk");
  std::vector<TextureGroupRecord> groups(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = ReadU32(image + offset + 8 + 4 * i);
    if (uint64_t{at} + 32 > imageSize) return Refuse("a group record lies outside the file");
    const uint8_t* rec = image + at;
    TextureGroupRecord& g = groups[i];
    g.base.name = r.Text(ReadU32(rec));
    g.base.directory = r.Text(ReadU32(rec + 4));
    g.base.extension = r.Text(ReadU32(rec + 8));
    if (!g.base.name || !g.base.directory || !g.base.extension) return Refuse("a group's text runs past the file");
    g.base.loadType = static_cast<int32_t>(ReadU32(rec + 12));
    g.base.loaded = g.base.loadType == 0 ? 1 : 0;
    if (!r.List(ReadU32(rec + 16), &g.textures) || !r.List(ReadU32(rec + 20), &g.sprites) ||
        !r.List(ReadU32(rec + 24), &g.fonts) || !r.List(ReadU32(rec + 28), &g.tilesets))
      return Refuse("a group's list runs past the file");
  }
  s_Groups = std::move(groups);
  return true;
}

void TextureGroup_ResolveTextureIds() {
  for (size_t gi = 0; gi < s_Groups.size(); ++gi) {
    TextureGroupRecord& g = s_Groups[gi];
    for (size_t pi = 0; pi < g.textures.size(); ++pi) {
      int32_t& page = g.textures[pi];
      const int32_t id = TexturePages_TextureId(page);
      if (id >= 0) page = id;
      if (CTexture* t = GR_Texture_GetRecord(page)) {
        t->group = static_cast<int32_t>(gi);
        t->fileIndex = static_cast<int32_t>(pi);  // the group's files are numbered in list order
        t->internalGroup = std::strncmp(g.base.name, "__KX__", 6) == 0 ? 1 : 0;
      }
    }
  }
}

void TextureGroup_FreeAll() {
  s_Groups.clear();
  g_TextureLoadSettings = TextureLoadSettings{};
  g_TextureDebugLevel = 0;
}

int32_t TextureGroup_Count() { return static_cast<int32_t>(s_Groups.size()); }

TextureGroupRecord* TextureGroup_Get(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Groups.size() ? &s_Groups[index] : nullptr;
}

TextureGroupRecord* TextureGroup_FindByName(const char* name, int32_t* index) {
  if (!name) return nullptr;
  for (size_t i = 0; i < s_Groups.size(); ++i) {
    if (std::strcmp(s_Groups[i].base.name, name) != 0) continue;
    if (index) *index = static_cast<int32_t>(i);
    return &s_Groups[i];
  }
  return nullptr;
}

int32_t TextureGroup_GetStatus(int32_t index) {
  const TextureGroupRecord* g = TextureGroup_Get(index);
  if (!g) return -1;
  if (g->base.fetched) return 3;
  if (g->base.loaded) return 2;
  return TextureLoadManager_FindGroupRequest(index, false) >= 0 ? 1 : 0;
}

void TextureGroup_UpdateStatus(int32_t index) {
  TextureGroupRecord* g = TextureGroup_Get(index);
  if (!g) return;
  uint8_t loaded = 1, fetched = 1, failed = 0;
  for (int32_t id : g->textures) {
    const CTexture* t = GR_Texture_GetRecord(id);
    if (!t || !t->inUse) {
      loaded = fetched = 0;
      break;
    }
    if (t->loadFailed) failed = 1;
    if (!t->device || t->borrowed) {
      loaded = fetched = 0;
      break;
    }
    if (!Texture_IsResident(t->device)) fetched = 0;
  }
  g->base.loaded = loaded;
  g->base.fetched = fetched;
  g->base.failed = failed;
}

bool Texture_IsResident(const CDeviceTexture* device) {
  return device && (device->flags & DEVTEX_RESOURCES_MADE) != 0;
}

void Texture_LogFlushed(const CDeviceTexture* device) { Log("flushed", device); }
void Texture_LogUnpacked(const CDeviceTexture* device) { Log("unpacked", device); }

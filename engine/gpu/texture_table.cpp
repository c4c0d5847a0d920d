// The texture table and the data file's texture pages.
#include "engine/gpu/texture_table.h"

#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/embedded_images.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_handles.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"

TextureLoadSeam g_TextureLoadSeam;

namespace {

std::vector<CTexture*> s_Table;
// What the last TXTR and TPAG reading left: page -> texture id, and the entries in the image.
std::vector<int32_t> s_PageIds;
std::vector<TPageEntry*> s_Entries;

// Texture ids stay below the entry handles, so a script value is one or the other by size.
static_assert(TEXTURE_HANDLE_BASE > 16384);
constexpr size_t kMaxSlots = static_cast<size_t>(TEXTURE_HANDLE_BASE);

int32_t AllocSlot() {
  for (size_t i = 0; i < s_Table.size(); ++i) {
    if (!s_Table[i]->inUse) {
      *s_Table[i] = CTexture{};
      return static_cast<int32_t>(i);
    }
  }
  if (s_Table.size() >= kMaxSlots) {
    g_ErrorConsole->Output("Texture table full: %d textures\n", static_cast<int32_t>(s_Table.size()));
    return -1;
  }
  s_Table.push_back(new CTexture());
  return static_cast<int32_t>(s_Table.size() - 1);
}

// A new slot in use holding device (which learns its id), with both size pairs given.
int32_t TakeSlot(CDeviceTexture* device, int32_t width, int32_t height) {
  const int32_t id = AllocSlot();
  if (id < 0) return -1;
  CTexture* t = s_Table[id];
  t->inUse = 1;
  t->device = device;
  t->width = static_cast<int16_t>(width);
  t->height = static_cast<int16_t>(height);
  const int32_t pw = device && device->width > 0 ? device->width : width;
  const int32_t ph = device && device->height > 0 ? device->height : height;
  t->physicalWidth = static_cast<int16_t>(pw);
  t->physicalHeight = static_cast<int16_t>(ph);
  t->texelWidth = pw > 0 ? 1.0f / static_cast<float>(pw) : 1.0f;
  t->texelHeight = ph > 0 ? 1.0f / static_cast<float>(ph) : 1.0f;
  if (device) device->textureId = id;
  return id;
}

// A device texture over a copy of an encoded blob, which it then owns.
CDeviceTexture* FromBlobCopy(const void* blob, int32_t size, TextureInfo* info) {
  if (!blob || size < 4) return nullptr;
  auto* copy = static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(size)));
  if (!copy) return nullptr;
  std::memcpy(copy, blob, static_cast<size_t>(size));
  CDeviceTexture* device = GR_D3D_CreateTextureFromData(copy, size, info, false);
  if (!device) {
    VN_FREE(copy);
    return nullptr;
  }
  device->ownsBlob = true;
  return device;
}

// The record takes over the substitute's device texture while its own loads.
CTexture* Borrow(CTexture* t, int32_t from) {
  if (from < 0 || static_cast<size_t>(from) >= s_Table.size()) return nullptr;
  const CTexture* owner = s_Table[from];
  if (!owner->inUse || !owner->device || owner->borrowed) return nullptr;
  t->device = owner->device;
  t->borrowed = 1;
  return t;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// True when [offset, offset + size) lies inside [0, limit).
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

bool Refuse(const char* chunk, const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk %s: %s\n", chunk, what);
  return false;
}

}  // namespace

int32_t GR_Texture_CreateFromBlob(const void* blob, int32_t size, bool scalable) {
  const int32_t id = AllocSlot();
  if (id < 0) return -1;
  CTexture* t = s_Table[id];
  t->inUse = 1;
  t->width = t->height = t->physicalWidth = t->physicalHeight = 1;
  t->texelWidth = t->texelHeight = 1.0f;
  if (!blob) return id;
  TextureInfo info{};
  t->device = GR_D3D_CreateTextureFromData(blob, size, &info, scalable);
  if (t->device) {
    t->device->textureId = id;
    t->width = t->physicalWidth = static_cast<int16_t>(info.width);
    t->height = t->physicalHeight = static_cast<int16_t>(info.height);
    t->texelWidth = info.width > 0 ? 1.0f / static_cast<float>(info.width) : 1.0f;
    t->texelHeight = info.height > 0 ? 1.0f / static_cast<float>(info.height) : 1.0f;
  }
  return id;
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, int32_t size) {
  if (!data || width <= 0 || height <= 0 || size <= 0) return -1;
  CDeviceTexture* device;
  if (static_cast<int64_t>(width) * height * 4 == size) {
    TextureInfo info{};
    device = GR_D3D_CreateTextureFromPixels(data, size, width, height, &info, GPU_FORMAT_RGBA8);
  } else {
    device = FromBlobCopy(data, size, nullptr);
  }
  if (!device) return -1;
  const int32_t id = TakeSlot(device, width, height);
  if (id < 0) GR_D3D_FreeTexture(device);
  return id;
}

int32_t GR_Texture_CreateFromEncoded(const void* blob, int32_t size) {
  TextureInfo info{};
  CDeviceTexture* device = FromBlobCopy(blob, size, &info);
  if (!device) return -1;
  const int32_t id = TakeSlot(device, info.width, info.height);
  if (id < 0) GR_D3D_FreeTexture(device);
  return id;
}

int32_t GR_Texture_CreateFromDevice(CDeviceTexture* device, int32_t width, int32_t height) {
  if (!device) return -1;
  return TakeSlot(device, width, height);
}

int32_t GR_Texture_CreateAlpha8(int32_t width, int32_t height, const uint8_t* alpha) {
  if (!alpha || width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return -1;
  std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | 0xFFFFFFu;
  CDeviceTexture* device = GR_D3D_CreateTexture(width, height, 0, 0, GPU_FORMAT_RGBA8);
  if (!device) return -1;
  const auto bytes = static_cast<int32_t>(texels.size() * 4);
  // A clamped texture or a refused copy is no texture of the asked size.
  if (device->width != width || device->height != height ||
      !Graphics_CopySurface(device, width, height, texels.data(), bytes, GPU_FORMAT_RGBA8)) {
    GR_D3D_FreeTexture(device);
    return -1;
  }
  const int32_t id = TakeSlot(device, width, height);
  if (id < 0) GR_D3D_FreeTexture(device);
  return id;
}

int32_t GR_Texture_CreateBlank(int32_t width, int32_t height, int32_t format) {
  if (width <= 0 || height <= 0) return -1;
  CDeviceTexture* device = GR_D3D_CreateTexture(width, height, 0, 0, format);
  if (!device) return -1;
  const int32_t id = device->pixelBuffer ? AllocSlot() : -1;
  if (id < 0) {
    GR_D3D_FreeTexture(device);
    return -1;
  }
  CTexture* t = s_Table[id];
  t->inUse = 1;
  t->device = device;
  device->textureId = id;
  // The device may have clamped the size to its largest texture.
  t->width = t->physicalWidth = static_cast<int16_t>(device->width);
  t->height = t->physicalHeight = static_cast<int16_t>(device->height);
  t->texelWidth = 1.0f / static_cast<float>(device->width);
  t->texelHeight = 1.0f / static_cast<float>(device->height);
  return id;
}

int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, int32_t format, bool depth) {
  const int32_t largest = GR_D3D_MaxTextureSize() > 0 ? GR_D3D_MaxTextureSize() : GPU_MAX_CREATE_SIZE;
  if (width <= 0 || height <= 0 || width > largest || height > largest || width > GPU_MAX_CREATE_SIZE ||
      height > GPU_MAX_CREATE_SIZE || !GR_Texture_IsFormatSupported(format))
    return -1;
  CDeviceTexture* device =
      GR_D3D_CreateTexture(width, height, 0, DEVTEX_CREATE_RENDER_TARGET | (depth ? DEVTEX_CREATE_DEPTH : 0), format);
  if (!device) return -1;
  if (GR_HasDevice()) {
    GR_D3D_EnsureResources(device, false, -1, nullptr, 0, 0);
    if (!device->resources) {  // the device refused the target
      GR_D3D_FreeTexture(device);
      return -1;
    }
  }
  const int32_t id = AllocSlot();
  if (id < 0) {
    GR_D3D_FreeTexture(device);
    return -1;
  }
  CTexture* t = s_Table[id];
  t->inUse = 1;
  t->device = device;
  device->textureId = id;
  t->width = t->physicalWidth = static_cast<int16_t>(width);
  t->height = t->physicalHeight = static_cast<int16_t>(height);
  t->texelWidth = 1.0f / static_cast<float>(width);
  t->texelHeight = 1.0f / static_cast<float>(height);
  return id;
}

bool GR_Texture_IsFormatSupported(int32_t format) {
  // Every surface format is colour-renderable on the OpenGL 3.3 core profile.
  return format == GPU_FORMAT_RGBA8 || (format >= GPU_FORMAT_R16F && format <= GPU_FORMAT_RGBA32F);
}

CTexture* GR_Texture_GetRecord(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= s_Table.size() || !s_Table[id]->inUse) return nullptr;
  return s_Table[id];
}

bool GR_Texture_EnsureLoaded(int32_t id, bool acceptSubstitute, bool force, bool synchronous, bool wholeGroup) {
  CTexture* t = GR_Texture_GetRecord(id);
  if (!t) return false;
  auto ready = [t] { return t->device != nullptr && !t->borrowed; };
  // Scripts that load their groups themselves get no implicit loads, except of the engine's own.
  if (!force && !t->internalGroup && !g_TextureLoadSettings.implicitLoading) return acceptSubstitute || ready();
  const bool now = synchronous || !g_TextureLoadSettings.asynchronous;
  TextureGroupRecord* group = TextureGroup_Get(t->group);
  if (wholeGroup && group && group->base.loadType == 1) {
    if (group->base.loaded) return true;
    if (g_TextureLoadSeam.requestGroup) g_TextureLoadSeam.requestGroup(t->group, now);
    t = GR_Texture_GetRecord(id);  // a load may have grown the table
    return acceptSubstitute || (t && t->device && !t->borrowed);
  }
  if (ready()) return true;
  if (g_TextureLoadSeam.requestTexture) g_TextureLoadSeam.requestTexture(id, now);
  t = GR_Texture_GetRecord(id);
  return acceptSubstitute || (t && t->device && !t->borrowed);
}

CTexture* GR_Texture_Get(int32_t id, bool acceptSubstitute, bool force, bool synchronous, bool wholeGroup) {
  if (!GR_Texture_GetRecord(id)) return nullptr;
  if (GR_Texture_EnsureLoaded(id, acceptSubstitute, force, synchronous, wholeGroup)) {
    CTexture* t = GR_Texture_GetRecord(id);
    // A substitute was accepted but nothing is there to draw with: try the fallbacks below.
    if (t && t->device) return t;
  }
  CTexture* t = GR_Texture_GetRecord(id);
  if (!t) return nullptr;
  if (t->device && !t->borrowed) {
    g_DebugConsole->Output("State error for texture %d\n", id);
    return t;
  }
  if (g_TextureLoadSeam.spriteFirstTexture && g_TextureLoadSettings.defaultSprite >= 0) {
    const int32_t from = g_TextureLoadSeam.spriteFirstTexture(g_TextureLoadSettings.defaultSprite);
    if (from != id && from >= 0 && GR_Texture_EnsureLoaded(from, true, true, false, false))
      if (CTexture* b = Borrow(t, from)) return b;
  }
  if (g_TextureLoadSeam.fallbackTexture) {
    const int32_t from = g_TextureLoadSeam.fallbackTexture();
    if (from != id && from >= 0 && GR_Texture_EnsureLoaded(from, false, true, false, false))
      if (CTexture* b = Borrow(t, from)) return b;
  }
  return nullptr;
}

CDeviceTexture* GR_Texture_GetDeviceTexture(int32_t id) {
  CTexture* t = GR_Texture_Get(id);
  return t && !t->borrowed ? t->device : nullptr;
}

float GR_Texture_GetUVWidth(int32_t id) {
  const CTexture* t = GR_Texture_Get(id);
  return t ? t->width * t->texelWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id) {
  const CTexture* t = GR_Texture_Get(id);
  return t ? t->height * t->texelHeight : 1.0f;
}

CTexture* GR_Texture_Touch(int32_t id) { return GR_Texture_Get(id); }

void GR_Texture_UpdateGroupStatus(int32_t id) {
  if (const CTexture* t = GR_Texture_GetRecord(id)) TextureGroup_UpdateStatus(t->group);
}

void GR_Texture_Free(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= s_Table.size()) return;
  CTexture* t = s_Table[id];
  if (t->device && !t->borrowed) {
    // Records drawing with it meanwhile would keep a freed pointer.
    for (CTexture* other : s_Table) {
      if (other != t && other->borrowed && other->device == t->device) {
        other->device = nullptr;
        other->borrowed = 0;
      }
    }
    GR_D3D_FreeTexture(t->device);
    t->device = nullptr;
  }
  if (TextureGroupRecord* group = TextureGroup_Get(t->group)) group->base.loaded = 0;
  if (t->dataFileIndex == -1) t->inUse = 0;
}

void GR_Texture_FreeAll() {
  for (size_t i = 0; i < s_Table.size(); ++i) GR_Texture_Free(static_cast<int32_t>(i));
  for (CTexture* t : s_Table) delete t;
  s_Table.clear();
  TexturePages_Forget();
}

void GR_Texture_ClearTable() {
  for (CTexture* t : s_Table) delete t;
  s_Table.clear();
  TexturePages_Forget();
}

void GR_Texture_ReleaseAllDevice(bool all) { GR_D3D_ReleaseAllResources(!all); }

int32_t GR_Texture_Count() { return static_cast<int32_t>(s_Table.size()); }

bool TexturePages_Load(uint8_t* image, uint32_t imageSize, uint32_t txtrOffset, uint32_t txtrSize,
                       uint32_t tpagOffset, uint32_t tpagSize) {
  TexturePages_Forget();
  if (!image) return true;
  if (!Inside(txtrOffset, txtrSize, imageSize) || !Inside(tpagOffset, tpagSize, imageSize))
    return Refuse("TXTR", "payload outside the file");
  // Check everything first, so a refused chunk leaves no pages behind.
  struct Page { uint32_t flags, mips, size, width, height, group, data; };
  std::vector<Page> pages;
  if (txtrSize > 0) {
    if (txtrSize < 4) return Refuse("TXTR", "too short for its count");
    const uint32_t count = ReadU32(image + txtrOffset);
    if (count > (txtrSize - 4) / 4) return Refuse("TXTR", "more pages than the chunk holds");
    pages.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = ReadU32(image + txtrOffset + 4 + 4 * i);
      if (!Inside(at, 28, imageSize)) return Refuse("TXTR", "page record outside the file");
      const uint8_t* r = image + at;
      Page p{ReadU32(r), ReadU32(r + 4), ReadU32(r + 8), ReadU32(r + 12), ReadU32(r + 16), ReadU32(r + 20),
             ReadU32(r + 24)};
      if (p.data != 0 && (p.size > 0x7FFFFFFF || !Inside(p.data, p.size, imageSize)))
        return Refuse("TXTR", "page image outside the file");
      pages.push_back(p);
    }
  }
  std::vector<TPageEntry*> entries;
  if (tpagSize > 0) {
    if (tpagSize < 4) return Refuse("TPAG", "too short for its count");
    const uint32_t count = ReadU32(image + tpagOffset);
    if (count > (tpagSize - 4) / 4) return Refuse("TPAG", "more entries than the chunk holds");
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = ReadU32(image + tpagOffset + 4 + 4 * i);
      if (!Inside(at, sizeof(TPageEntry), imageSize)) return Refuse("TPAG", "entry outside the file");
      entries.push_back(reinterpret_cast<TPageEntry*>(image + at));
    }
  }
  s_PageIds.resize(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const int32_t id = GR_Texture_CreateFromBlob(p.data ? image + p.data : nullptr, static_cast<int32_t>(p.size),
                                                 (p.flags & 1) != 0);
    if (id < 0) {
      s_PageIds.clear();
      return Refuse("TXTR", "more pages than the texture table holds");
    }
    CTexture* t = s_Table[id];
    t->dataFileIndex = static_cast<int32_t>(i);
    t->group = static_cast<int32_t>(p.group);
    t->mipLevels = static_cast<int32_t>(p.mips);
    if (!p.data) {
      t->width = t->physicalWidth = static_cast<int16_t>(p.width & 0xFFFF);
      t->height = t->physicalHeight = static_cast<int16_t>(p.height & 0xFFFF);
      t->texelWidth = t->width ? 1.0f / t->width : 1.0f;
      t->texelHeight = t->height ? 1.0f / t->height : 1.0f;
    } else if (p.mips != 0 && t->device) {
      t->device->flags |= DEVTEX_MARKED_FOR_MIPS;
      t->device->maxMipLevel = static_cast<int32_t>(p.mips);
    }
    s_PageIds[i] = id;
  }
  for (TPageEntry* e : entries) {
    int16_t tp;
    std::memcpy(&tp, &e->tp, 2);
    if (tp < 0 || static_cast<size_t>(tp) >= s_PageIds.size()) {
      g_ErrorConsole->Output("what!!!!\n");
      // Its page index would read as some other texture's id: it names none instead.
      const int16_t none = -1;
      std::memcpy(&e->tp, &none, 2);
      continue;
    }
    const auto id = static_cast<int16_t>(s_PageIds[tp] & 0xFFFF);
    std::memcpy(&e->tp, &id, 2);
  }
  s_Entries = std::move(entries);
  return true;
}

int32_t TexturePages_EntryCount() { return static_cast<int32_t>(s_Entries.size()); }
TPageEntry* TexturePages_Entry(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_Entries.size() ? s_Entries[index] : nullptr;
}
int32_t TexturePages_TextureId(int32_t page) {
  return page >= 0 && static_cast<size_t>(page) < s_PageIds.size() ? s_PageIds[page] : -1;
}
void TexturePages_Forget() {
  EmbeddedImage_FreeAll();  // they point at the entries
  s_PageIds.clear();
  s_Entries.clear();
  TextureHandle_ForgetAll();  // the entries pointed into the image
}

namespace {

// The pages, the groups that list them and the embedded images (TGIN and EMBI are optional).
bool LoadPagesAndGroups(uint8_t* image, uint32_t imageSize, uint32_t txtrOffset, uint32_t txtrSize,
                        uint32_t tpagOffset, uint32_t tpagSize) {
  TextureGroup_FreeAll();
  EmbeddedImage_FreeAll();
  if (!TexturePages_Load(image, imageSize, txtrOffset, txtrSize, tpagOffset, tpagSize)) return false;
  const DataChunk* tgin = image == Data_Image() ? Data_FindChunk(Data_Tag("TGIN")) : nullptr;
  if (tgin && !TextureGroup_LoadChunk(image, imageSize, tgin->offset, tgin->size)) return false;
  TextureGroup_ResolveTextureIds();
  const DataChunk* embi = image == Data_Image() ? Data_FindChunk(Data_Tag("EMBI")) : nullptr;
  if (embi && !EmbeddedImage_LoadChunk(image, imageSize, embi->offset, embi->size)) return false;
  EmbeddedImage_FindFallback();
  return true;
}

}  // namespace

void Gpu_InstallTexturePages() { g_DataLoadTexturePages = LoadPagesAndGroups; }

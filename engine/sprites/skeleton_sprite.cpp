// Skeleton sprite data: loading from a ".json"/".atlas" pair or from a SPRT skeleton block,
// binding atlas pages to textures, and the lists of animations, skins, bones and slots.
#include "engine/sprites/skeleton_sprite.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/file_access.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite.h"

namespace {

// The page table a block load presets for the page hook: each page's size and entry.
struct PresetPage {
  int32_t width, height;
  void* entry;
};
std::vector<PresetPage> g_presetPages;
size_t g_presetAt = 0;
bool g_presetInUse = false;
bool g_releasingPages = false;

void* ReadWhole(const std::string& name, int64_t* size) {
  void* data = LoadSave_ReadSaveFile(name.c_str(), size);
  if (!data) data = LoadSave_ReadBundleFile(name.c_str(), size);
  return data;
}

void CreatePageTexture(skel::AtlasPage* page, const char* path) {
  if (g_presetInUse) {
    if (g_presetPages.empty()) return;
    const PresetPage& p = g_presetPages[g_presetAt];
    page->rendererObject = new SkeletonPageTexture{p.entry, -1, false};
    page->width = p.width;
    page->height = p.height;
    if (g_presetAt + 1 < g_presetPages.size()) ++g_presetAt;
    return;
  }
  int64_t size = 0;
  void* file = ReadWhole(path, &size);
  if (!file) return;
  PngDecoder d;
  d.data = static_cast<const uint8_t*>(file);
  d.size = static_cast<size_t>(size);
  if (ReadPNG(&d) && d.pixels) {
    const int32_t id = GR_Texture_CreateFromData(d.width, d.height, d.pixels, d.width * d.height * 4);
    if (id >= 0) {
      page->rendererObject = new SkeletonPageTexture{nullptr, id, false};
      page->width = d.width;
      page->height = d.height;
    }
  }
  if (d.ownsPixels && d.pixels) VN_FREE(d.pixels);
  MemoryManager_Free(file);
}

void DisposePageTexture(skel::AtlasPage* page) {
  if (!g_releasingPages) return;
  auto* t = static_cast<SkeletonPageTexture*>(page->rendererObject);
  if (!t) return;
  if (t->textureId != -1 && !t->borrowed) GR_Texture_Free(t->textureId);
  delete t;
  page->rendererObject = nullptr;
}

struct HooksInstaller {
  HooksInstaller() {
    skel::g_AtlasHooks.createTexture = CreatePageTexture;
    skel::g_AtlasHooks.disposeTexture = DisposePageTexture;
  }
} g_hooks;

void AddText(int32_t list, const std::string& text) {
  CDS_List* l = DsList_Find(list);
  if (!l) return;
  RValue v;
  RValueInitString(&v, text.c_str());
  l->Add(&v);
  RValueFree(&v);
}

}  // namespace

std::unique_ptr<CSkeletonSprite> CSkeletonSprite::LoadFromFile(const char* path) {
  auto s = std::make_unique<CSkeletonSprite>();
  const std::string p = path ? path : "";
  size_t dot = p.rfind('.');
  size_t sep = p.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) dot = p.size();
  const std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
  const size_t baseStart = sep == std::string::npos ? 0 : sep + 1;
  const std::string base = p.substr(baseStart, dot - baseStart);
  g_presetInUse = false;
  s->LoadFiles(base, dir);
  return s;
}

bool CSkeletonSprite::LoadFiles(const std::string& base, const std::string& dir) {
  int64_t atlasSize = 0, jsonSize = 0;
  void* atlasText = ReadWhole(dir + base + ".atlas", &atlasSize);
  void* jsonText = ReadWhole(dir + base + ".json", &jsonSize);
  bool ok = false;
  if (atlasText && jsonText) {
    ok = LoadTexts(static_cast<const char*>(jsonText), static_cast<size_t>(jsonSize),
                   static_cast<const char*>(atlasText), static_cast<size_t>(atlasSize), dir);
    if (ok) {
      if (!atlas_->regions.empty()) {
        const skel::AtlasRegion& r = *atlas_->regions[0];
        g_ReleaseConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
      }
      const skel::AtlasPage& pg = *atlas_->pages[0];
      g_ReleaseConsole->Output("First page name: %s, size: %d, %d\n", pg.name.c_str(), pg.width, pg.height);
      g_ReleaseConsole->Output("Default skin name: %s\n",
                               data_->defaultSkin ? data_->defaultSkin->name.c_str() : "");
    } else {
      g_ReleaseConsole->Output("Error: %s\n", error_.c_str());
    }
  }
  if (atlasText) MemoryManager_Free(atlasText);
  if (jsonText) MemoryManager_Free(jsonText);
  return ok;
}

bool CSkeletonSprite::LoadTexts(const char* jsonText, size_t jsonLength, const char* atlasText, size_t atlasLength,
                                const std::string& dir) {
  Destroy();
  atlas_ = skel::Atlas::Parse(atlasText, atlasLength, dir, &error_);
  if (!atlas_) return false;
  json_ = std::make_unique<skel::SkeletonJson>(atlas_.get());
  data_ = json_->ReadSkeletonData(jsonText, jsonLength);
  if (!data_) error_ = json_->error();
  return data_ != nullptr;
}

std::unique_ptr<CSkeletonSprite> CSkeletonSprite::LoadFromBlock(const SkeletonBlock& block, const CSprite* sprite) {
  auto s = std::make_unique<CSkeletonSprite>();
  g_presetPages.clear();
  g_presetAt = 0;
  if (block.version <= 1) {
    void* entry = sprite && sprite->pageEntryArrayCount > 0 ? sprite->pageEntries[0] : nullptr;
    const auto& p = block.pages.empty() ? std::pair<int32_t, int32_t>{0, 0} : block.pages[0];
    g_presetPages.push_back({p.first, p.second, entry});
  } else {
    for (uint32_t i = 0; i < block.pageCount; ++i) {
      void* entry = sprite && static_cast<int32_t>(i) < sprite->pageEntryArrayCount ? sprite->pageEntries[i] : nullptr;
      g_presetPages.push_back({block.pages[i].first, block.pages[i].second, entry});
    }
  }
  g_presetInUse = true;
  // The data file stays as loaded: the texts are unscrambled into copies.
  std::vector<uint8_t> json(block.json, block.json + block.jsonLength);
  std::vector<uint8_t> atlas(block.atlas, block.atlas + block.atlasLength);
  Skeleton_Unscramble(json.data(), json.size());
  Skeleton_Unscramble(atlas.data(), atlas.size());
  s->LoadTexts(reinterpret_cast<const char*>(json.data()), json.size(), reinterpret_cast<const char*>(atlas.data()),
               atlas.size(), "");
  g_presetInUse = false;
  g_presetPages.clear();
  return s;
}

void CSkeletonSprite::Destroy() {
  data_.reset();
  json_.reset();
  clipper_.reset();
  g_releasingPages = true;
  atlas_.reset();
  g_releasingPages = false;
}

skel::SkeletonClipping* CSkeletonSprite::Clipper() {
  if (!clipper_) clipper_ = std::make_unique<skel::SkeletonClipping>();
  return clipper_.get();
}

int32_t CSkeletonSprite::GetAtlasPageCount() const { return atlas_ ? static_cast<int32_t>(atlas_->pages.size()) : 0; }

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const {
  if (!atlas_ || atlas_->pages.empty()) return -1;
  const skel::AtlasPage* page =
      n <= 0 || n >= static_cast<int32_t>(atlas_->pages.size()) ? atlas_->pages[0].get() : atlas_->pages[static_cast<size_t>(n)].get();
  const auto* t = static_cast<const SkeletonPageTexture*>(page->rendererObject);
  if (!t) return -1;
  if (t->pageEntry) {
    int16_t tp;
    std::memcpy(&tp, &static_cast<const TPageEntry*>(t->pageEntry)->tp, sizeof tp);
    return tp;
  }
  return t->textureId;
}

void CSkeletonSprite::ListAnimations(int32_t list) const {
  if (data_)
    for (const auto& a : data_->animations) AddText(list, a->name);
}

void CSkeletonSprite::ListSkins(int32_t list) const {
  if (data_)
    for (const auto& s : data_->skins) AddText(list, s->name);
}

void CSkeletonSprite::ListBones(int32_t list) const {
  if (data_)
    for (const auto& b : data_->bones) AddText(list, b->name);
}

void CSkeletonSprite::ListSlots(int32_t list) const {
  if (data_)
    for (const auto& s : data_->slots) AddText(list, s->name);
}

void CSkeletonSprite::ListSlotData(int32_t list) const {
  if (!data_ || !DsList_Find(list)) return;
  for (const auto& s : data_->slots) {
    const DsMapPair pairs[] = {{"name", 0, s->name.c_str()},
                               {"bone", 0, s->boneData->name.c_str()},
                               {"attachment", 0, s->attachmentName.empty() ? "(none)" : s->attachmentName.c_str()}};
    DsList_AddMapIndex(list, DsMap_CreateFromPairList(pairs, 3));
  }
}

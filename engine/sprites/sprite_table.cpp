// The sprite table: slots are appended and emptied, never removed, so indexes hold for the run.
#include "engine/sprites/sprite_table.h"

#include "engine/sprites/skeleton_sprite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/anim/seqn_load.h"
#include "engine/anim/sequence.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/file_access.h"
#include "engine/io/http_request.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite.h"

namespace {

int32_t s_Count = 0;
CSprite** s_Sprites = nullptr;
char** s_Names = nullptr;
StrHashMap* s_NameMap = nullptr;

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(VN_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

StrHashMap* NameMap() {
  if (!s_NameMap) s_NameMap = StrHashMap_Create(128);
  return s_NameMap;
}

void Resize(int32_t count) {
  MemoryManager_ReallocInPlace(reinterpret_cast<void**>(&s_Sprites), sizeof(CSprite*) * static_cast<size_t>(count),
                               __FILE__, __LINE__);
  MemoryManager_ReallocInPlace(reinterpret_cast<void**>(&s_Names), sizeof(char*) * static_cast<size_t>(count),
                               __FILE__, __LINE__);
  for (int32_t i = s_Count; i < count; ++i) {
    s_Sprites[i] = nullptr;
    s_Names[i] = nullptr;
  }
  s_Count = count;
}

void Bind(int32_t i) {
  s_Sprites[i]->index = i;
  s_Sprites[i]->name = s_Names[i];
}

void MapName(int32_t i) {
  if (s_Names[i] && s_Names[i][0]) StrHashMap_Insert(NameMap(), s_Names[i], i);
}

// The map's entry for a name always holds the key of the slot it maps to, so an entry is
// dropped only by the slot it names: a twin name's slot keeps its entry and its key.
void UnmapName(int32_t i) {
  if (!s_Names[i] || !s_NameMap) return;
  StrHashSlot* slot = StrHashMap_Find(s_NameMap, s_Names[i]);
  if (slot && slot->value == i) StrHashMap_Remove(s_NameMap, s_Names[i]);
}

int32_t AppendSlot() {
  const int32_t i = s_Count;
  Resize(s_Count + 1);
  char name[256];
  std::snprintf(name, sizeof name, "__newsprite%d", i);
  s_Names[i] = CopyText(name);
  s_Sprites[i] = new CSprite();
  Bind(i);
  return i;
}

// Gives back the slot appended last, with everything it holds.
void DropLastSlot() {
  const int32_t i = s_Count - 1;
  UnmapName(i);
  delete s_Sprites[i];
  VN_FREE(s_Names[i]);
  s_Sprites[i] = nullptr;
  s_Names[i] = nullptr;
  s_Count = i;
}

void EmptyTable() {
  for (int32_t i = 0; i < s_Count; ++i) {
    delete s_Sprites[i];
    VN_FREE(s_Names[i]);
  }
  VN_FREE(s_Sprites);
  VN_FREE(s_Names);
  s_Sprites = nullptr;
  s_Names = nullptr;
  s_Count = 0;
  if (s_NameMap) StrHashMap_Clear(s_NameMap);
}

bool IsUrl(const char* path) { return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0; }

bool HasVectorExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  const char* want = ".kxs";
  for (int i = 0; i < 5; ++i) {
    char c = dot[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

bool FileFound(const char* path) { return LoadSave_SaveFileExists(path) || LoadSave_BundleFileExists(path); }

uint32_t ReadU32(const uint8_t* p) { return Sprite_ReadU32(p); }

bool Refuse(const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk SPRT: %s\n", what);
  EmptyTable();
  return false;
}

}  // namespace

void Sprite_Init() {
  EmptyTable();
  NameMap();
}

bool Sprite_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, uint32_t tpagOffset,
                      uint32_t tpagSize, bool format2) {
  EmptyTable();
  if (size == 0) return true;
  if (!image || offset > imageSize || size > imageSize - offset) return Refuse("payload outside the file");
  if (size < 4) return Refuse("too short for its count");
  // Entry offsets of TPAG, sorted, so a frame offset can be checked to name one.
  std::vector<uint32_t> entries;
  if (tpagSize >= 4 && tpagOffset <= imageSize && tpagSize <= imageSize - tpagOffset) {
    const uint32_t n = ReadU32(image + tpagOffset);
    if (n <= (tpagSize - 4) / 4) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = ReadU32(image + tpagOffset + 4 + 4 * i);
        if (at <= imageSize && imageSize - at >= sizeof(TPageEntry)) entries.push_back(at);
      }
    }
  }
  std::sort(entries.begin(), entries.end());
  const SpriteRecordContext ctx{image, imageSize, offset, size, entries.data(), static_cast<int32_t>(entries.size()),
                                format2};
  const uint32_t count = ReadU32(image + offset);
  if (count > (size - 4) / 4) return Refuse("more sprites than the chunk holds");
  Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = ReadU32(image + offset + 4 + 4 * i);
    if (at == 0) continue;
    auto* sprite = new CSprite();
    const char* why = nullptr;
    if (!sprite->LoadFromRecord(at, ctx, &why)) {
      delete sprite;
      return Refuse(why);
    }
    const uint32_t nameAt = ReadU32(image + at);
    if (nameAt >= imageSize) {
      delete sprite;
      return Refuse("sprite name outside the file");
    }
    if (sprite->nineSliceOffset != 0) sprite->SetNineSlice(NineSlice_FromWords(image + sprite->nineSliceOffset));
    if (sprite->sequenceOffset != 0) {
      // Outside the sequence table; the sprite keeps it alive as a root.
      auto* sequence = new CSequence();
      if (!Sequence_ReadEmbedded(sequence, image, imageSize, sprite->sequenceOffset, imageSize)) {
        delete sprite;
        return Refuse("embedded sequence does not fit the file");
      }
      sprite->originX = static_cast<int32_t>(sequence->xorigin);
      sprite->originY = static_cast<int32_t>(sequence->yorigin);
      GC_AddRootObject(sequence);
      sprite->sequence = sequence;
    }
    s_Sprites[i] = sprite;
    s_Names[i] = CopyText(nameAt ? reinterpret_cast<const char*>(image + nameAt) : "");
    Bind(static_cast<int32_t>(i));
    MapName(static_cast<int32_t>(i));
  }
  return true;
}

void Sprite_InitTextures() {
  for (int32_t i = 0; i < s_Count; ++i) {
    if (!s_Sprites[i]) continue;
    s_Sprites[i]->CreateFrameTextures();
    s_Sprites[i]->CreateFramePageEntries();
  }
}

void Sprite_FreeAll() {
  for (int32_t i = 0; i < s_Count; ++i)
    if (s_Sprites[i]) s_Sprites[i]->FreeFrameTextures();
  // The map's keys are the names freed here: it is emptied with them.
  EmptyTable();
  if (s_NameMap) {
    StrHashMap_Delete(s_NameMap);
    s_NameMap = nullptr;
  }
}

CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < s_Count ? s_Sprites[index] : nullptr; }
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

const char* Sprite_GetName(int32_t index) {
  return Sprite_Exists(index) && s_Names[index] ? s_Names[index] : "<undefined>";
}

int32_t Sprite_FindByName(const char* name) {
  if (!name || !s_NameMap) return -1;
  const StrHashSlot* slot = StrHashMap_Find(s_NameMap, name);
  return slot ? slot->value : -1;
}

int32_t Sprite_CountExisting() {
  int32_t n = 0;
  for (int32_t i = 0; i < s_Count; ++i) n += s_Sprites[i] != nullptr;
  return n;
}

int32_t Sprite_Count() { return s_Count; }

int32_t Sprite_GetFrameCount(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  if (s && s->kind == SPRITE_KIND_SKELETON) return Skeleton_SpriteFrameCount(s);
  return s ? s->frameCount : 0;
}

int32_t Sprite_CreateNew() {
  const int32_t i = AppendSlot();
  MapName(i);
  return i;
}

SpriteLoadRequest* Sprite_CreateForAsyncLoad(int32_t* index, int32_t originX, int32_t originY, int32_t frames,
                                             int32_t flags) {
  const int32_t i = Sprite_CreateNew();
  if (index) *index = i;
  return new SpriteLoadRequest{i, frames, originX, originY, flags};
}

int Sprite_AsyncLoadComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex) {
  const auto* r = static_cast<const SpriteLoadRequest*>(user);
  const DsMapPair pairs[] = {{"filename", 0, request->url ? request->url : ""},
                             {"id", static_cast<double>(r->index), nullptr},
                             {"http_status", static_cast<double>(request->httpStatus), nullptr},
                             {"status", request->received > 0 ? 0.0 : -1.0, nullptr}};
  *mapIndex = DsMap_CreateFromPairList(pairs, 4);
  if (request->httpStatus != 200 || request->received <= 0 || !request->data || !Sprite_Exists(r->index))
    return SPRITE_IMAGE_LOADED_SUBTYPE;
  const bool removeBackground = (r->flags & SPRITE_LOAD_REMOVE_BACKGROUND) != 0;
  if (!s_Sprites[r->index]->LoadFromBytes(request->data, static_cast<size_t>(request->received), r->frames,
                                          (r->flags & SPRITE_LOAD_PRECISE) != 0, removeBackground,
                                          (r->flags & SPRITE_LOAD_SMOOTH) != 0, r->originX, r->originY,
                                          !removeBackground))
    g_DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", request->url ? request->url : "");
  Bind(r->index);
  Room_InvalidateSpriteBBoxes(r->index);
  return SPRITE_IMAGE_LOADED_SUBTYPE;
}

void Sprite_AsyncRequestFree(HTTP_REQ_CONTEXT* request) {
  delete static_cast<SpriteLoadRequest*>(request->user);
  request->user = nullptr;
}

namespace {

// The fetch goes through the HTTP layer, which fetches only http and https with checked
// certificates; false when it could not be started.
bool StartFetch(const char* url, int32_t index, int32_t frames, bool precise, bool removeBackground, bool smooth,
                int32_t originX, int32_t originY) {
  const int32_t flags = (precise ? SPRITE_LOAD_PRECISE : 0) | (removeBackground ? SPRITE_LOAD_REMOVE_BACKGROUND : 0) |
                        (smooth ? SPRITE_LOAD_SMOOTH : 0);
  auto* r = new SpriteLoadRequest{index, frames, originX, originY, flags};
  HttpRequest_LogErrors();
  if (HttpRequest_Get(url, Sprite_AsyncLoadComplete, Sprite_AsyncRequestFree, r)) return true;
  delete r;
  return false;
}

}  // namespace

int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
                   int32_t originY) {
  if (!path) return -1;
  if (IsUrl(path)) {
    const int32_t i = Sprite_CreateNew();  // empty until the reply is in
    if (!StartFetch(path, i, frames, precise, removeBackground, smooth, originX, originY))
      g_DebugConsole->Output("sprite_add: the request for %s could not be started\n", path);
    return i;
  }
  if (!FileFound(path)) return -1;
  const int32_t i = AppendSlot();
  CSprite* s = s_Sprites[i];
  bool loaded;
  if (HasVectorExtension(path)) {
    loaded = s->LoadVectorFile(path, originX, originY);
  } else {
    loaded = s->LoadFromFile(path, frames, precise, removeBackground, smooth, originX, originY, !removeBackground);
  }
  if (!loaded) {
    DropLastSlot();  // the next sprite added takes this index and name again
    return -1;
  }
  Bind(i);
  MapName(i);
  return i;
}

bool Sprite_Replace(int32_t index, const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    int32_t originX, int32_t originY) {
  if (index < 0 || index >= s_Count || !path) return false;
  if (IsUrl(path)) {
    if (!s_Sprites[index]) return false;
    StartFetch(path, index, frames, precise, removeBackground, smooth, originX, originY);
    return false;  // the picture arrives later
  }
  if (!FileFound(path)) return false;
  if (!s_Sprites[index]) s_Sprites[index] = new CSprite();
  const bool loaded =
      s_Sprites[index]->LoadFromFile(path, frames, precise, removeBackground, smooth, originX, originY, !removeBackground);
  Bind(index);
  MapName(index);
  Room_InvalidateSpriteBBoxes(index);
  return loaded;
}

int32_t Sprite_Duplicate(int32_t index) {
  CSprite* source = Sprite_Get(index);
  if (!source) return -1;
  const int32_t i = AppendSlot();
  MapName(i);
  CSprite* copy = s_Sprites[i];
  copy->CopyFrom(source);
  if (copy->bitmapCount == 0 && copy->GenerateBitmapData()) {
    std::vector<TPageEntry> saved;
    if (copy->pageEntries) {
      for (int32_t k = 0; k < copy->frameCount; ++k) {
        TPageEntry e{};
        if (k < copy->pageEntryArrayCount && copy->pageEntries[k]) std::memcpy(&e, copy->pageEntries[k], sizeof e);
        saved.push_back(e);
      }
      if (!copy->pageEntriesOwned) {
        VN_FREE(copy->pageEntries);  // the array is the copy's own; the entries stay in the file
        copy->pageEntries = nullptr;
        copy->pageEntryArrayCount = 0;
      }
    }
    copy->CreateFrameTextures();
    copy->CreateFramePageEntries();
    for (size_t k = 0; k < saved.size() && static_cast<int32_t>(k) < copy->pageEntryArrayCount; ++k) {
      TPageEntry* e = copy->pageEntries[k];
      if (!e) continue;
      // A page drawn at another scale keeps it; an entry without a source width has none.
      const int16_t s = saved[k].w != 0 ? static_cast<int16_t>(static_cast<float>(saved[k].cropWidth) / saved[k].w) : 1;
      e->cropWidth = static_cast<int16_t>(e->cropWidth * s);
      e->cropHeight = static_cast<int16_t>(e->cropHeight * s);
      e->originalWidth = e->cropWidth;
      e->originalHeight = e->cropHeight;
    }
  }
  Bind(i);
  return i;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (source < 0 || source >= s_Count || !s_Sprites[source] || destination < 0 || destination >= s_Count) return false;
  if (!s_Sprites[destination]) s_Sprites[destination] = new CSprite();
  s_Sprites[destination]->CopyFrom(s_Sprites[source]);
  Bind(destination);
  return true;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  delete s_Sprites[index];
  s_Sprites[index] = nullptr;
  UnmapName(index);
  VN_FREE(s_Names[index]);
  s_Names[index] = nullptr;
  return true;
}

void Room_InvalidateSpriteBBoxes(int32_t sprite) {
  CRoom* room = Room_Current();
  if (!room) return;
  for (RoomInstances* list : {&room->active, &room->inactive})
    for (CInstance* in = list->first; in; in = in->roomNext)
      if (in->spriteIndex == sprite) in->MarkBBoxDirty();  // a mask-only user keeps its box
}

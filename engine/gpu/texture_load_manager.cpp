// The texture load manager's queues and the state machines of its requests.
#include "engine/gpu/texture_load_manager.h"

#include <cstdint>
#include <cstring>

#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/embedded_images.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_group.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/file_access.h"
#include "engine/platform/console.h"
#include "engine/platform/mutex.h"

namespace {

Mutex* s_Lock = nullptr;  // "TextureLoadMutex", made once for the whole run

struct Queues {
  TextureRequest* textureHead = nullptr;
  TextureRequest* textureTail = nullptr;
  int32_t textureCount = 0;
  GroupRequest* groupHead = nullptr;
  GroupRequest* groupTail = nullptr;
  int32_t groupCount = 0;
  // Requests whose read or decode was still with a worker at shutdown.
  TextureRequest* orphans = nullptr;
  int32_t nextTextureId = 0;
  int32_t nextGroupId = 0;
};
Queues s_Q;

Mutex* Lock() {
  if (!s_Lock) s_Lock = Mutex_Create("TextureLoadMutex");
  return s_Lock;
}

int32_t NextId(int32_t* counter) {
  const int32_t id = *counter;
  *counter = id == INT32_MAX ? 0 : id + 1;
  return id;
}

void AppendTexture(TextureRequest* r) {
  MutexLock hold(Lock());
  r->prev = s_Q.textureTail;
  r->next = nullptr;
  if (s_Q.textureTail) s_Q.textureTail->next = r;
  else s_Q.textureHead = r;
  s_Q.textureTail = r;
  ++s_Q.textureCount;
}

void UnlinkTexture(TextureRequest* r) {
  if (r->prev) r->prev->next = r->next;
  else s_Q.textureHead = r->next;
  if (r->next) r->next->prev = r->prev;
  else s_Q.textureTail = r->prev;
  r->prev = r->next = nullptr;
  --s_Q.textureCount;
}

void AppendGroup(GroupRequest* g) {
  MutexLock hold(Lock());
  g->prev = s_Q.groupTail;
  g->next = nullptr;
  if (s_Q.groupTail) s_Q.groupTail->next = g;
  else s_Q.groupHead = g;
  s_Q.groupTail = g;
  ++s_Q.groupCount;
}

void UnlinkGroup(GroupRequest* g) {
  if (g->prev) g->prev->next = g->next;
  else s_Q.groupHead = g->next;
  if (g->next) g->next->prev = g->prev;
  else s_Q.groupTail = g->prev;
  g->prev = g->next = nullptr;
  --s_Q.groupCount;
}

void DropData(TextureRequest* r) {
  VN_FREE(r->data.exchange(nullptr));
  r->size.store(0);
}

void DropTexels(TextureRequest* r) {
  VN_FREE(r->texels);
  r->texels = nullptr;
}

bool HasOwnTexture(const CTexture* t) { return t->device && !t->borrowed; }

void* RequestIdAsUser(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t UserAsRequestId(void* user) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(user)); }

void FileLoaded(void* block, int64_t size, void* user) {
  TextureLoadManager_OnFileLoaded(block, size, UserAsRequestId(user));
}

void Decoded(uint8_t* texels, int32_t width, int32_t height, void* user) {
  TextureLoadManager_OnDecoded(texels, width, height, UserAsRequestId(user));
}

// The file data becomes the page's own device texture (which then owns it); any substitute the
// page borrowed meanwhile is let go. False when the data is no image a texture can be made of.
bool CreateFromFile(TextureRequest* r, CTexture* t) {
  const int64_t size = r->size.load();
  uint8_t* data = r->data.load();
  g_DebugConsole->Output("Loaded texture - %s - %d(%08x)\n", r->fileName ? r->fileName : "",
                         static_cast<int32_t>(size), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (size > INT32_MAX) return false;
  TextureInfo info{};
  CDeviceTexture* device = GR_D3D_CreateTextureFromData(data, static_cast<int32_t>(size), &info, false);
  if (!device) return false;
  device->ownsBlob = true;
  r->data.store(nullptr);
  r->size.store(0);
  if (t->borrowed) {
    t->device = nullptr;
    t->borrowed = 0;
  }
  t->device = device;
  device->textureId = r->textureId;
  t->width = t->physicalWidth = static_cast<int16_t>(device->width);
  t->height = t->physicalHeight = static_cast<int16_t>(device->height);
  t->texelWidth = device->width > 0 ? 1.0f / static_cast<float>(device->width) : 1.0f;
  t->texelHeight = device->height > 0 ? 1.0f / static_cast<float>(device->height) : 1.0f;
  t->loadFailed = 0;
  return true;
}

bool IsPng(const uint8_t* d, int64_t size) { return size >= 8 && std::memcmp(d, "\x89PNG", 4) == 0; }
bool IsQuick(const uint8_t* d, int64_t size) {
  return size >= 12 && (std::memcmp(d, "fioq", 4) == 0 || std::memcmp(d, "2zoq", 4) == 0);
}

// One state of a texture request. Returns false when the step must stop here in asynchronous
// mode (a transition was made, or the request waits for a worker).
bool TextureStateStep(TextureRequest* r, bool async) {
  CTexture* t = GR_Texture_GetRecord(r->textureId);
  auto fail = [&] {
    if (t) t->loadFailed = -1;
    r->state.store(TEXREQ_FILE_FAILED);
  };
  auto ownOrPrefetch = [&] { r->state.store(r->prefetch ? TEXREQ_PREFETCH : TEXREQ_LOADED); };
  switch (r->state.load()) {
    case TEXREQ_NEW:
      r->state.store(t ? TEXREQ_FIND_FILE : TEXREQ_NO_TEXTURE);
      if (async) {
        AppendTexture(r);
        return false;
      }
      return true;
    case TEXREQ_FIND_FILE: {
      if (r->cancelled) {
        r->state.store(TEXREQ_CANCELLED);
        return true;
      }
      if (!t) {
        r->state.store(TEXREQ_NO_TEXTURE);
        return true;
      }
      if (HasOwnTexture(t)) {
        ownOrPrefetch();
        return true;
      }
      char name[TEXTURE_FILE_NAME_MAX];
      const TextureGroupRecord* group = TextureGroup_Get(t->group);
      if (!TextureGroup_ExternalFileName(name, sizeof name, group ? &group->base : nullptr, t->fileIndex,
                                         t->dataFileIndex)) {
        fail();
        return true;
      }
      VN_FREE(r->fileName);
      const size_t length = std::strlen(name) + 1;
      r->fileName = static_cast<char*>(VN_ALLOC(length));
      std::memcpy(r->fileName, name, length);
      int64_t size = 0;
      void* block = nullptr;
      if (LoadSave_SaveFileExists(name)) {
        block = LoadSave_ReadSaveFile(name, &size);
      } else if (async) {
        // Set before the job is queued: its completion may come at once on a worker.
        r->state.store(TEXREQ_READING);
        if (!LoadSave_ReadBundleFileAsync(name, FileLoaded, RequestIdAsUser(r->id))) fail();
        return false;
      } else {
        block = LoadSave_ReadBundleFile(name, &size);
      }
      if (block && size > 0) {
        r->data.store(static_cast<uint8_t*>(block));
        r->size.store(size);
        r->state.store(!async || !r->prefetch ? TEXREQ_CREATE : TEXREQ_START_DECODE);
      } else {
        VN_FREE(block);
        fail();
      }
      return true;
    }
    case TEXREQ_READING:
    case TEXREQ_DECODING:
      return false;
    case TEXREQ_START_DECODE: {
      if (r->cancelled) {
        DropData(r);
        r->state.store(TEXREQ_CANCELLED);
        return true;
      }
      if (!t) {
        r->state.store(TEXREQ_NO_TEXTURE);
        return true;
      }
      if (HasOwnTexture(t)) {
        DropData(r);
        ownOrPrefetch();
        return true;
      }
      const uint8_t* data = r->data.load();
      const int64_t size = r->size.load();
      if (!data || size <= 0) {
        fail();
        return true;
      }
      const bool png = IsPng(data, size), quick = IsQuick(data, size);
      if (!png && !quick) {
        r->state.store(TEXREQ_CREATE);
        return true;
      }
      r->decodeKind = png ? 1 : 2;
      r->state.store(TEXREQ_DECODING);
      const bool queued =
          png ? ReadPNG_DecodeAsync(&g_JobWorkerPool, data, static_cast<size_t>(size), Decoded, RequestIdAsUser(r->id),
                                    true)
              : ReadQuickImage_DecodeAsync(&g_JobWorkerPool, data, static_cast<size_t>(size), Decoded,
                                           RequestIdAsUser(r->id));
      if (!queued) {
        r->decodeKind = -1;
        r->state.store(TEXREQ_CREATE);
        return true;
      }
      return false;
    }
    case TEXREQ_CREATE:
    case TEXREQ_DECODED: {
      const bool decoded = r->state.load() == TEXREQ_DECODED;
      if (r->cancelled) {
        DropData(r);
        DropTexels(r);
        r->state.store(TEXREQ_CANCELLED);
        return true;
      }
      if (!t) {
        r->state.store(TEXREQ_NO_TEXTURE);
        return true;
      }
      if (HasOwnTexture(t)) {
        DropData(r);
        DropTexels(r);
        if (decoded) r->state.store(TEXREQ_LOADED);
        else ownOrPrefetch();
        return true;
      }
      if (!r->data.load() || r->size.load() <= 0 || !CreateFromFile(r, t)) {
        DropTexels(r);
        fail();
        return true;
      }
      if (!decoded) {
        ownOrPrefetch();
        return true;
      }
      // The texels are uploaded at once; the file stays with the texture for later remakes.
      if (r->texels) GR_D3D_UploadPixels(t->device, r->texels, r->width, r->height);
      DropTexels(r);
      r->state.store(TEXREQ_LOADED);
      return true;
    }
    case TEXREQ_PREFETCH:
      if (r->cancelled) {
        r->state.store(TEXREQ_CANCELLED);
        return true;
      }
      if (t && HasOwnTexture(t)) GR_D3D_PrefetchTexture(t->device);
      r->state.store(TEXREQ_LOADED);
      return true;
    case TEXREQ_LOADED:
    case TEXREQ_CANCELLED:
      if (t) TextureGroup_UpdateStatus(t->group);
      r->state.store(TEXREQ_DONE);
      return false;
    case TEXREQ_DONE:
      return false;
    default:  // the ends without a texture
      if (r->state.load() == TEXREQ_FILE_FAILED && t) t->loadFailed = -1;
      DropData(r);
      DropTexels(r);
      if (t) TextureGroup_UpdateStatus(t->group);
      r->state.store(TEXREQ_DONE);
      return false;
  }
}

bool GroupPageQueued(const TextureGroupRecord& g) {
  MutexLock hold(Lock());
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next)
    for (int32_t id : g.textures)
      if (r->textureId == id) return true;
  return false;
}

// One state of a group request; false when the step must stop here in asynchronous mode.
bool GroupStateStep(GroupRequest* g, bool async, bool* result) {
  TextureGroupRecord* group = TextureGroup_Get(g->group);
  switch (g->state) {
    case GROUPREQ_NEW:
      if (!group) {
        g->state = GROUPREQ_BAD_GROUP;
      } else {
        const std::vector<int32_t> pages = group->textures;
        for (int32_t id : pages) {
          if (!GR_Texture_GetRecord(id)) continue;
          TextureRequest* r = TextureLoadManager_NewTextureRequest(id, g->prefetch != 0);
          TextureLoadManager_StepTextureRequest(r, async);
          if (!async) TextureLoadManager_FreeTextureRequest(r);
        }
        g->state = GROUPREQ_WAIT;
      }
      if (async) {
        AppendGroup(g);
        return false;
      }
      return true;
    case GROUPREQ_WAIT:
      if (g->cancelled) g->state = GROUPREQ_CANCELLED;
      else if (!group) g->state = GROUPREQ_BAD_GROUP;
      else if (group->base.failed) g->state = GROUPREQ_FAILED;
      else if (group->base.loaded && (!g->prefetch || group->base.fetched)) g->state = GROUPREQ_LOADED;
      else if (async && GroupPageQueued(*group)) return false;
      else {
        // Every page's request has ended: the group's state is final. Still not loaded (a
        // decode failed, say), waiting on would hold off every later request for the group.
        TextureGroup_UpdateStatus(g->group);
        const bool done = group->base.loaded && (!g->prefetch || group->base.fetched);
        g->state = group->base.failed ? GROUPREQ_FAILED : done ? GROUPREQ_LOADED : GROUPREQ_BAD_GROUP;
      }
      return true;
    case GROUPREQ_LOADED:
    case GROUPREQ_CANCELLED:
      g->state = GROUPREQ_DONE;
      *result = true;
      return false;
    case GROUPREQ_BAD_GROUP:
    case GROUPREQ_FAILED:
      g->state = GROUPREQ_DONE;
      *result = false;
      return false;
    default:
      return false;
  }
}

// Whether a queued texture request for the texture with prefetch set exists.
bool TexturePrefetchQueued(int32_t textureId) {
  MutexLock hold(Lock());
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next)
    if (r->textureId == textureId && r->prefetch && r->id >= 0) return true;
  return false;
}

// The texture table's load seam.
void RequestTexture(int32_t id, bool synchronous) {
  const CTexture* t = GR_Texture_GetRecord(id);
  // A page whose file was missing is tried once; it draws with a substitute from then on.
  if (!t || t->loadFailed || TexturePrefetchQueued(id)) return;
  TextureRequest* r = TextureLoadManager_NewTextureRequest(id, true);
  TextureLoadManager_StepTextureRequest(r, !synchronous);
  if (synchronous) TextureLoadManager_FreeTextureRequest(r);
}

void RequestGroup(int32_t group, bool synchronous) {
  const TextureGroupRecord* g = TextureGroup_Get(group);
  if (!g || g->base.failed || TextureLoadManager_FindGroupRequest(group, true) >= 0) return;
  GroupRequest* r = TextureLoadManager_NewGroupRequest(group, true);
  TextureLoadManager_StepGroupRequest(r, !synchronous);
  if (synchronous) TextureLoadManager_FreeGroupRequest(r);
}

int32_t FallbackTexture() { return EmbeddedImage_FallbackTexture(); }

// A queued request with that id, or one set aside at shutdown (*orphan set); under the lock.
TextureRequest* FindAnywhere(int32_t requestId, bool* orphan) {
  *orphan = false;
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next)
    if (r->id == requestId) return r;
  for (TextureRequest* r = s_Q.orphans; r; r = r->next)
    if (r->id == requestId) {
      *orphan = true;
      return r;
    }
  return nullptr;
}

void FreeOrphan(TextureRequest* r) {
  if (r->prev) r->prev->next = r->next;
  else s_Q.orphans = r->next;
  if (r->next) r->next->prev = r->prev;
  TextureLoadManager_FreeTextureRequest(r);
}

}  // namespace

void TextureLoadManager_Init() {
  Lock();
  TextureLoadManager_Shutdown();
  g_TextureLoadSeam.requestTexture = RequestTexture;
  g_TextureLoadSeam.requestGroup = RequestGroup;
  g_TextureLoadSeam.fallbackTexture = FallbackTexture;
}

void TextureLoadManager_Shutdown() {
  MutexLock hold(Lock());
  TextureRequest* r = s_Q.textureHead;
  while (r) {
    TextureRequest* next = r->next;
    const int32_t state = r->state.load();
    if (state == TEXREQ_READING || state == TEXREQ_DECODING) {
      // Its job still reads the data: the completion frees it.
      r->prev = nullptr;
      r->next = s_Q.orphans;
      if (s_Q.orphans) s_Q.orphans->prev = r;
      s_Q.orphans = r;
    } else {
      TextureLoadManager_FreeTextureRequest(r);
    }
    r = next;
  }
  s_Q.textureHead = s_Q.textureTail = nullptr;
  s_Q.textureCount = 0;
  for (GroupRequest* g = s_Q.groupHead; g;) {
    GroupRequest* next = g->next;
    TextureLoadManager_FreeGroupRequest(g);
    g = next;
  }
  s_Q.groupHead = s_Q.groupTail = nullptr;
  s_Q.groupCount = 0;
  if (g_TextureLoadSeam.requestTexture == RequestTexture) g_TextureLoadSeam.requestTexture = nullptr;
  if (g_TextureLoadSeam.requestGroup == RequestGroup) g_TextureLoadSeam.requestGroup = nullptr;
  if (g_TextureLoadSeam.fallbackTexture == FallbackTexture) g_TextureLoadSeam.fallbackTexture = nullptr;
}

void TextureLoadManager_Update() {
  {
    MutexLock hold(Lock());
    for (TextureRequest* r = s_Q.textureHead; r;) {
      TextureRequest* next = r->next;
      TextureLoadManager_StepTextureRequest(r, true);
      if (r->state.load() == TEXREQ_DONE) {
        UnlinkTexture(r);
        TextureLoadManager_FreeTextureRequest(r);
      }
      r = next;
    }
  }
  MutexLock hold(Lock());
  for (GroupRequest* g = s_Q.groupHead; g;) {
    GroupRequest* next = g->next;
    TextureLoadManager_StepGroupRequest(g, true);
    if (g->state == GROUPREQ_DONE) {
      UnlinkGroup(g);
      TextureLoadManager_FreeGroupRequest(g);
    }
    g = next;
  }
}

TextureRequest* TextureLoadManager_NewTextureRequest(int32_t textureId, bool prefetch) {
  auto* r = new TextureRequest();
  {
    MutexLock hold(Lock());
    r->id = NextId(&s_Q.nextTextureId);
  }
  r->textureId = textureId;
  r->prefetch = prefetch ? 1 : 0;
  return r;
}

GroupRequest* TextureLoadManager_NewGroupRequest(int32_t group, bool prefetch) {
  auto* g = new GroupRequest();
  {
    MutexLock hold(Lock());
    g->id = NextId(&s_Q.nextGroupId);
  }
  g->group = group;
  g->prefetch = prefetch ? 1 : 0;
  return g;
}

void TextureLoadManager_FreeTextureRequest(TextureRequest* request) {
  if (!request) return;
  DropData(request);
  DropTexels(request);
  VN_FREE(request->fileName);
  delete request;
}

void TextureLoadManager_FreeGroupRequest(GroupRequest* request) { delete request; }

bool TextureLoadManager_StepTextureRequest(TextureRequest* request, bool asynchronous) {
  if (!request) return false;
  for (;;) {
    const int32_t before = request->state.load();
    const bool more = TextureStateStep(request, asynchronous);
    const int32_t state = request->state.load();
    if (state == TEXREQ_DONE) return before == TEXREQ_LOADED || before == TEXREQ_CANCELLED;
    if (!more) return false;  // queued, or waiting for a worker
    // Asynchronous: one transition a step, and the finish at once when it led to an end.
    const bool end = state == TEXREQ_LOADED || state == TEXREQ_CANCELLED || state >= TEXREQ_NO_TEXTURE;
    if (asynchronous && !end) return false;
  }
}

bool TextureLoadManager_StepGroupRequest(GroupRequest* request, bool asynchronous) {
  if (!request) return false;
  bool result = false;
  for (;;) {
    const bool more = GroupStateStep(request, asynchronous, &result);
    const int32_t state = request->state;
    if (state == GROUPREQ_DONE) return result;
    if (!more) return false;
    if (asynchronous && state == GROUPREQ_WAIT) return false;
  }
}

TextureRequest* TextureLoadManager_FindTextureRequest(int32_t requestId) {
  MutexLock hold(Lock());
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next)
    if (r->id == requestId) return r;
  return nullptr;
}

int32_t TextureLoadManager_FindGroupRequest(int32_t group, bool prefetch) {
  MutexLock hold(Lock());
  for (GroupRequest* g = s_Q.groupHead; g; g = g->next)
    if (g->group == group && (!prefetch || g->prefetch)) return g->id;
  return -1;
}

int32_t TextureLoadManager_QueuedTextureRequests() {
  MutexLock hold(Lock());
  return s_Q.textureCount;
}

int32_t TextureLoadManager_QueuedGroupRequests() {
  MutexLock hold(Lock());
  return s_Q.groupCount;
}

void TextureLoadManager_CancelGroupRequest(GroupRequest* request, bool withTextures) {
  if (!request) return;
  MutexLock hold(Lock());
  request->cancelled = 1;
  if (!withTextures) return;
  const TextureGroupRecord* g = TextureGroup_Get(request->group);
  if (!g) return;
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next)
    for (int32_t id : g->textures)
      if (r->textureId == id) r->cancelled = 1;
}

void TextureLoadManager_FlushGroup(int32_t group, bool withTextures) {
  MutexLock hold(Lock());
  for (GroupRequest* g = s_Q.groupHead; g; g = g->next)
    if (g->group == group) TextureLoadManager_CancelGroupRequest(g, withTextures);
}

void TextureLoadManager_FlushTexture(int32_t textureId, bool withGroup) {
  MutexLock hold(Lock());
  for (TextureRequest* r = s_Q.textureHead; r; r = r->next) {
    if (r->textureId != textureId) continue;
    r->cancelled = 1;
    if (!withGroup) continue;
    const CTexture* t = GR_Texture_GetRecord(r->textureId);
    if (!t) continue;
    for (GroupRequest* g = s_Q.groupHead; g; g = g->next)
      if (g->group == t->group) g->cancelled = 1;
  }
}

void TextureLoadManager_OnFileLoaded(void* data, int64_t size, int32_t requestId) {
  MutexLock hold(Lock());
  bool orphan = false;
  TextureRequest* r = FindAnywhere(requestId, &orphan);
  if (!r || orphan || r->state.load() != TEXREQ_READING) {
    VN_FREE(data);
    if (orphan) FreeOrphan(r);
    return;
  }
  if (data && size > 0) {
    r->data.exchange(static_cast<uint8_t*>(data));
    r->size.exchange(size);
    r->state.exchange(r->prefetch ? TEXREQ_START_DECODE : TEXREQ_CREATE);
  } else {
    VN_FREE(data);
    r->state.exchange(TEXREQ_FILE_FAILED);
  }
}

void TextureLoadManager_OnDecoded(uint8_t* texels, int32_t width, int32_t height, int32_t requestId) {
  MutexLock hold(Lock());
  bool orphan = false;
  TextureRequest* r = FindAnywhere(requestId, &orphan);
  if (!r || orphan || r->state.load() != TEXREQ_DECODING) {
    VN_FREE(texels);
    if (orphan) FreeOrphan(r);
    return;
  }
  if (texels) {
    r->texels = texels;
    r->width = width;
    r->height = height;
    r->state.exchange(TEXREQ_DECODED);
  } else {
    r->state.exchange(TEXREQ_DECODE_FAILED);
  }
}

bool TextureLoadManager_LoadGroup(int32_t index, bool prefetch, bool asynchronous) {
  TextureGroupRecord* g = TextureGroup_Get(index);
  if (!g) {
    g_DebugConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
    return false;
  }
  if (g->base.loaded && (!prefetch || g->base.fetched)) return false;
  if (TextureLoadManager_FindGroupRequest(index, prefetch) >= 0) return false;
  GroupRequest* r = TextureLoadManager_NewGroupRequest(index, prefetch);
  TextureLoadManager_StepGroupRequest(r, asynchronous);
  if (asynchronous) return false;
  TextureLoadManager_FreeGroupRequest(r);
  return g->base.loaded && (!prefetch || g->base.fetched);
}

bool TextureLoadManager_UnloadGroup(int32_t index) {
  TextureGroupRecord* g = TextureGroup_Get(index);
  if (!g) {
    g_DebugConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
    return false;
  }
  if (g->base.loadType == 0) {
    g_DebugConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                           g->base.name);
    return false;
  }
  TextureLoadManager_FlushGroup(index, true);
  VertexBuilder_Flush();
  for (int32_t id : g->textures)
    if (GR_Texture_GetRecord(id)) GR_Texture_Free(id);
  TextureGroup_UpdateStatus(index);
  return true;
}

// The texture load manager: queued requests that find a page's external file, read it (on a
// job worker where possible), decode it in the background when asked and make its device
// texture, one state a frame; and group requests that load every page of a texture group.
#pragma once
#include <atomic>
#include <cstdint>

// Texture request states.
enum : int32_t {
  TEXREQ_NEW = 0,
  TEXREQ_FIND_FILE = 1,
  TEXREQ_READING = 2,
  TEXREQ_START_DECODE = 3,
  TEXREQ_DECODING = 4,
  TEXREQ_CREATE = 5,
  TEXREQ_DECODED = 6,
  TEXREQ_PREFETCH = 7,
  TEXREQ_LOADED = 8,
  TEXREQ_CANCELLED = 9,
  TEXREQ_DONE = 10,
  TEXREQ_NO_TEXTURE = 11,
  TEXREQ_FILE_FAILED = 12,
  TEXREQ_DECODE_FAILED = 13,
};

// Group request states.
enum : int32_t {
  GROUPREQ_NEW = 0,
  GROUPREQ_WAIT = 1,
  GROUPREQ_LOADED = 2,
  GROUPREQ_CANCELLED = 3,
  GROUPREQ_DONE = 4,
  GROUPREQ_BAD_GROUP = 5,
  GROUPREQ_FAILED = 6,
};

struct TextureRequest {
  int32_t id = 0;
  int32_t textureId = -1;
  uint8_t prefetch = 0;
  char* fileName = nullptr;  // owned
  // Written by the job that read the file; owned until the device texture takes it.
  std::atomic<uint8_t*> data{nullptr};
  std::atomic<int64_t> size{0};
  uint8_t* texels = nullptr;  // owned, from a background decode
  int32_t width = 0;
  int32_t height = 0;
  int32_t decodeKind = -1;  // -1 none, 1 PNG, 2 quick image
  std::atomic<int32_t> state{TEXREQ_NEW};
  uint8_t cancelled = 0;
  TextureRequest* prev = nullptr;
  TextureRequest* next = nullptr;
};

struct GroupRequest {
  int32_t id = 0;
  int32_t group = -1;
  uint8_t prefetch = 0;
  int32_t state = GROUPREQ_NEW;
  uint8_t cancelled = 0;
  GroupRequest* prev = nullptr;
  GroupRequest* next = nullptr;
};

// Makes the "TextureLoadMutex" once, empties the queues and puts the manager into the texture
// table's load seam.
void TextureLoadManager_Init();
// Frees every queued request. One whose file read or decode is still with a job worker is
// kept aside until that job's completion, which then frees it.
void TextureLoadManager_Shutdown();
// Once a frame: steps every queued texture request, then every group request, and removes the
// finished ones.
void TextureLoadManager_Update();

// New requests with the next id of their counter (0 again after the largest id); the caller
// steps them. A synchronous step finishes the request, which the caller then frees.
TextureRequest* TextureLoadManager_NewTextureRequest(int32_t textureId, bool prefetch);
GroupRequest* TextureLoadManager_NewGroupRequest(int32_t group, bool prefetch);
void TextureLoadManager_FreeTextureRequest(TextureRequest* request);
void TextureLoadManager_FreeGroupRequest(GroupRequest* request);
// True when the request ended with a texture (loaded or cancelled) / ended well.
bool TextureLoadManager_StepTextureRequest(TextureRequest* request, bool asynchronous);
bool TextureLoadManager_StepGroupRequest(GroupRequest* request, bool asynchronous);

TextureRequest* TextureLoadManager_FindTextureRequest(int32_t requestId);
// The id of the first queued group request for the group (with prefetch set, when prefetch is
// asked for), else -1.
int32_t TextureLoadManager_FindGroupRequest(int32_t group, bool prefetch);
int32_t TextureLoadManager_QueuedTextureRequests();
int32_t TextureLoadManager_QueuedGroupRequests();
void TextureLoadManager_CancelGroupRequest(GroupRequest* request, bool withTextures);
void TextureLoadManager_FlushGroup(int32_t group, bool withTextures);
void TextureLoadManager_FlushTexture(int32_t textureId, bool withGroup);

// Completions of the background jobs (any thread). A request no longer queued is ignored and
// what was handed over freed.
void TextureLoadManager_OnFileLoaded(void* data, int64_t size, int32_t requestId);
void TextureLoadManager_OnDecoded(uint8_t* texels, int32_t width, int32_t height, int32_t requestId);

// Loads every page of the group; true only when a synchronous load left the group loaded (and
// fetched when prefetch was asked). A group already loaded, or with a request queued, is left.
bool TextureLoadManager_LoadGroup(int32_t index, bool prefetch, bool asynchronous);
// Cancels the group's queued requests and frees its pages' device textures; false for groups
// held in the data file (with their message) and bad indices.
bool TextureLoadManager_UnloadGroup(int32_t index);

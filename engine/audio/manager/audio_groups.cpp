// Audio groups: the group records, loading a group's file on its loader thread with progress,
// the completion event, unloading once the group's voices are gone, and the group gain faders.
#include <cstring>
#include <vector>

#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/sound_chunks.h"
#include "engine/core/memory_manager.h"
#include "engine/io/async_requests.h"
#include "engine/io/file_access.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/console.h"

namespace {

constexpr int32_t kGroupLoadSubtype = 72;
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

std::vector<std::unique_ptr<AudioGroupRecord>> g_Groups;

void SetState(AudioGroupRecord* g, int32_t state) {
  g->state = state;
  g->loaded = state == AudioGroupRecord::LOADED;
  g_DebugConsole->Output("Audio group %d -> %s\n", g->id, kStateNames[state]);
}

// A loader thread still running is waited for before its group's data changes hands.
void WaitForLoader(AudioGroupRecord* g) {
  if (g->threadStarted && g->thread) Thread_Join(g->thread.get());
  g->threadStarted = false;
}

void DropSoundData(int32_t group) {
  for (int32_t i = 0; i < Audio_AssetCount(); ++i) {
    cAudio_Sound* sound = Audio_GetSound(i);
    if (!sound || sound->audioGroup != group) continue;
    sound->FreeData();
    sound->dataBlock = nullptr;
    sound->dataSize = 0;
    sound->compressedData = nullptr;
    sound->compressedSize = 0;
  }
}

int LoaderMain(CThread* thread) {
  Audio_LoadGroupSoundData(static_cast<int32_t>(reinterpret_cast<intptr_t>(thread->m_pArg)));
  return 0;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

uint32_t AudioGroup_ChunkSize(const uint8_t* file, int64_t size) {
  // The chunk must lie inside the file; the AUDO reader checks every entry against it.
  if (!file || size < 16 || size > INT64_C(0xFFFFFFFF) || std::memcmp(file + 8, "AUDO", 4) != 0) return 0;
  const uint32_t chunkSize = ReadU32(file + 12);
  return uint64_t{chunkSize} <= static_cast<uint64_t>(size) - 16 ? chunkSize : 0;
}

AudioGroupRecord::~AudioGroupRecord() {
  WaitForLoader(this);
  if (lock) {
    Mutex_Destroy(lock);
    delete lock;
  }
  MemoryManager_Free(fileBlock);
}

void AudioGroups_Create(int32_t count) {
  AudioGroups_Free();
  for (int32_t i = 0; i < count; ++i) {
    g_Groups.push_back(std::make_unique<AudioGroupRecord>());
    g_Groups.back()->id = i;
  }
  if (!g_Groups.empty()) g_Groups[0]->loaded = true;
}

void AudioGroups_Free() {
  for (auto& g : g_Groups) WaitForLoader(g.get());
  g_Groups.clear();
}

void AudioGroups_SetName(int32_t group, const char* name) {
  if (AudioGroupRecord* g = AudioGroups_Get(group)) g->name = name ? name : "";
}

int32_t AudioGroups_Count() { return static_cast<int32_t>(g_Groups.size()); }

AudioGroupRecord* AudioGroups_Get(int32_t group) {
  return group >= 0 && static_cast<size_t>(group) < g_Groups.size() ? g_Groups[static_cast<size_t>(group)].get()
                                                                      : nullptr;
}

const char* AudioGroups_GetName(int32_t group) {
  const AudioGroupRecord* g = AudioGroups_Get(group);
  return g ? g->name.c_str() : "<undefined>";
}

bool AudioGroups_IsLoaded(int32_t group) {
  if (group == 0) return true;
  const AudioGroupRecord* g = AudioGroups_Get(group);
  return g && g->loaded;
}

int32_t AudioGroups_GetProgress(int32_t group) {
  if (group == 0) return 100;
  AudioGroupRecord* g = AudioGroups_Get(group);
  if (!g) return 0;
  if (g->state == AudioGroupRecord::LOADED) return 100;
  if (g->state != AudioGroupRecord::LOADING || !g->lock) return 0;
  MutexLock lock(g->lock);
  return g->progress;
}

float AudioGroups_GetGain(int32_t group) {
  const AudioGroupRecord* g = AudioGroups_Get(group);
  return g ? g->gain.Get() : 0.0f;
}

void AudioGroups_SetGain(int32_t group, float gain, int64_t ms) {
  if (AudioGroupRecord* g = AudioGroups_Get(group)) g->gain.Set(gain > 0.0f ? gain : 0.0f, ms > 0 ? ms : 0);
}

void AudioGroups_Step(int32_t group) {
  AudioGroupRecord* g = AudioGroups_Get(group);
  if (!g || group == 0 || !g->lock || g->soundCount <= 0) return;
  MutexLock lock(g->lock);
  ++g->loadedCount;
  g->progress = g->loadedCount * 100 / g->soundCount;
}

bool LoadAudioGroup(int32_t group) {
  AudioGroupRecord* g = AudioGroups_Get(group);
  if (group <= 0 || !g || g->state != AudioGroupRecord::UNLOADED) return false;
  int32_t sounds = 0;
  for (int32_t i = 0; i < Audio_AssetCount(); ++i)
    if (const cAudio_Sound* s = Audio_GetSound(i)) sounds += s->audioGroup == group;
  if (sounds == 0) return false;
  WaitForLoader(g);
  char name[32];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
  int64_t size = 0;
  auto* block = static_cast<uint8_t*>(LoadSave_ReadBundleFile(name, &size));
  if (!block) {
    g_DebugConsole->Output("Failed to load %s\n", name);
    return false;
  }
  const uint32_t chunkSize = AudioGroup_ChunkSize(block, size);
  if (chunkSize == 0) {
    g_DebugConsole->Output("Format error loading %s\n", name);
    MemoryManager_Free(block);
    return false;
  }
  MemoryManager_Free(g->fileBlock);
  g->fileBlock = block;
  g->fileSize = size;
  g->soundCount = sounds;
  if (g->state != AudioGroupRecord::LOADING) SetState(g, AudioGroupRecord::LOADING);
  if (!g->lock) {
    g->lock = new Mutex();
    Mutex_Init(g->lock, "TermMutex");
  }
  {
    MutexLock lock(g->lock);
    g->loadedCount = 0;
    g->progress = 0;
  }
  Audio_WAVs(block, static_cast<uint32_t>(size), 16, chunkSize, group);
  g->thread = std::make_unique<CThread>();
  g->thread->m_pArg = reinterpret_cast<void*>(static_cast<intptr_t>(group));
  g->threadStarted = Thread_Start(g->thread.get(), LoaderMain, g->thread->m_pArg, "Audio group load thread", 1);
  if (!g->threadStarted) Audio_LoadGroupSoundData(group);
  return true;
}

bool AudioGroups_Unload(int32_t group) {
  AudioGroupRecord* g = AudioGroups_Get(group);
  if (group <= 0 || !g || g->state != AudioGroupRecord::LOADED) return false;
  WaitForLoader(g);
  SetState(g, AudioGroupRecord::UNLOADING);
  Audio_StopGroup(group);
  return true;
}

void AudioGroups_Update() {
  for (size_t i = 1; i < g_Groups.size(); ++i) {
    AudioGroupRecord* g = g_Groups[i].get();
    const int32_t id = static_cast<int32_t>(i);
    if (g->state == AudioGroupRecord::UNLOADING) {
      if (!Audio_IsGroupIdle(id)) continue;
      DropSoundData(id);
      MemoryManager_Free(g->fileBlock);
      g->fileBlock = nullptr;
      g->fileSize = 0;
      SetState(g, AudioGroupRecord::UNLOADED);
    } else if (g->state == AudioGroupRecord::LOADING && g->thread && !g->thread->m_bRunning.load()) {
      SetState(g, AudioGroupRecord::LOADED);
      WaitForLoader(g);
      const DsMapPair pairs[2] = {{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(id), nullptr}};
      const int32_t map = DsMap_CreateFromPairList(pairs, 2);
      if (map >= 0) AsyncEvent_Create(map, kGroupLoadSubtype);
    }
  }
  for (auto& g : g_Groups) g->gain.Update();
}

// Readers of the SOND, AUDO and AGRP chunks.
#include "engine/audio/manager/sound_chunks.h"

#include <memory>

#include "engine/audio/manager/audio_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/platform/console.h"

namespace {

constexpr uint32_t kSoundRecordSize = 36;

void SetKind(cAudio_Sound* sound, int32_t kind) {
  const bool streamed = (kind >= 1 && kind <= 99) || kind == 100;
  sound->streamed = streamed;
  sound->compressed = streamed || kind == 102;
  sound->decompressOnLoad = kind == 103;
}

}  // namespace

bool Audio_LoadSoundRecord(cAudio_Sound* sound, const ChunkView& chunk, uint32_t offset, const char** name) {
  *name = nullptr;
  if (!chunk.Fits(offset, 1, kSoundRecordSize)) return false;
  uint32_t nameAt, fileAt;
  int32_t kind, group, fileIndex;
  float volume;
  chunk.U32(offset, &nameAt);
  chunk.I32(offset + 4, &kind);
  chunk.U32(offset + 12, &fileAt);
  chunk.F32(offset + 20, &volume);
  chunk.I32(offset + 28, &group);
  chunk.I32(offset + 32, &fileIndex);
  const char* fileName;
  if (!chunk.Text(nameAt, name) || !chunk.Text(fileAt, &fileName)) return false;
  sound->name = fileName ? fileName : "";
  sound->gain.Set(volume, 0);
  sound->pitch = 1.0f;
  sound->audioFileIndex = fileIndex;
  sound->dataBlock = nullptr;
  sound->dataSize = 0;
  sound->alBuffer = 0;
  sound->length = -1.0f;
  sound->sampleRate = 0;
  sound->lengthInSamples = 0;
  sound->channels = 1;
  sound->startPosition = 0.0f;
  sound->audioGroup = group;
  SetKind(sound, kind);
  sound->compressedData = nullptr;
  sound->compressedSize = 0;
  sound->streamPath.reset();
  return true;
}

bool Audio_Load(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size) {
  g_DebugConsole->Output("Audio_Load()\n");
  const ChunkView chunk = ChunkView::Of(image, imageSize, payload, size);
  uint32_t count;
  if (!chunk.PointerList(chunk.begin, &count)) {
    g_ErrorConsole->Output("Audio_Load: the sound list runs past its chunk\n");
    Audio_ResizeAssets(0);
    return false;
  }
  Audio_ResizeAssets(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at;
    chunk.U32(chunk.begin + 4 + uint64_t{i} * 4, &at);
    if (at == 0) continue;
    auto sound = std::make_unique<cAudio_Sound>();
    const char* name;
    if (!Audio_LoadSoundRecord(sound.get(), chunk, at, &name)) {
      g_ErrorConsole->Output("Audio_Load: sound %u lies outside its chunk\n", i);
      continue;
    }
    Audio_SetAsset(static_cast<int32_t>(i), std::move(sound), name);
  }
  return true;
}

void Audio_WAVs(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size, int32_t group) {
  g_DebugConsole->Output("Audio_WAVs()\n");
  const ChunkView chunk = ChunkView::Of(image, imageSize, payload, size);
  uint32_t count;
  if (!chunk.PointerList(chunk.begin, &count)) {
    g_ErrorConsole->Output("Audio_WAVs: the audio file list runs past its chunk\n");
    return;
  }
  const bool noGroups = AudioGroups_Count() == 0;
  for (int32_t i = 0; i < Audio_AssetCount(); ++i) {
    cAudio_Sound* sound = Audio_GetSound(i);
    if (!sound) continue;
    if (noGroups) sound->audioGroup = 0;
    if (sound->audioGroup != group || sound->audioFileIndex < 0 ||
        static_cast<uint32_t>(sound->audioFileIndex) >= count)
      continue;
    uint32_t at;
    chunk.U32(chunk.begin + 4 + uint64_t(sound->audioFileIndex) * 4, &at);
    sound->dataBlock = nullptr;
    sound->dataSize = 0;
    if (at == 0) continue;
    uint32_t bytes;
    if (!chunk.U32(at, &bytes) || !chunk.Fits(uint64_t{at} + 4, bytes, 1)) {
      g_ErrorConsole->Output("Audio_WAVs: audio file %d runs past its chunk\n", sound->audioFileIndex);
      continue;
    }
    sound->dataBlock = image + at;
    sound->dataSize = bytes;
  }
}

void AudioGroup_Load(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size) {
  g_DebugConsole->Output("AudioGroup_Load()\n");
  const ChunkView chunk = ChunkView::Of(image, imageSize, payload, size);
  uint32_t count;
  if (!chunk.PointerList(chunk.begin, &count)) {
    g_ErrorConsole->Output("AudioGroup_Load: the group list runs past its chunk\n");
    return;
  }
  if (count == 0) return;
  AudioGroups_Create(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at, nameAt = 0;
    chunk.U32(chunk.begin + 4 + uint64_t{i} * 4, &at);
    const char* name = nullptr;
    if (at != 0 && (!chunk.U32(at, &nameAt) || !chunk.Text(nameAt, &name)))
      g_ErrorConsole->Output("AudioGroup_Load: group %u lies outside its chunk\n", i);
    AudioGroups_SetName(static_cast<int32_t>(i), name);
  }
}

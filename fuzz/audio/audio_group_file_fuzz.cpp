// Fuzz target: an audio-group file read as a group load reads it, its entries attached to a
// group's sounds (WAVE, compressed and decoded-on-load ones) and their data prepared; every data
// block must lie inside the file.
#include <cstdint>
#include <memory>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/sound_chunks.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/platform/console.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

ALCcontext* Context() {
  static ALCdevice_struct device;
  static ALCcontext* context = CreateAudioContext(&device);
  return context;
}

struct Quiet : tagIConsole {
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  g_DebugConsole = g_ErrorConsole = &quiet;
  alcMakeContextCurrent(Context());
  OggAudio_Install();
  const uint32_t chunk = AudioGroup_ChunkSize(data, static_cast<int64_t>(size));
  if (chunk == 0) return 0;
  Check(16 + uint64_t{chunk} <= size);
  AudioGroups_Create(2);
  Audio_ResizeAssets(4);
  for (int32_t i = 0; i < 4; ++i) {
    auto sound = std::make_unique<cAudio_Sound>();
    sound->audioGroup = 1;
    sound->audioFileIndex = i;
    sound->compressed = i == 2;
    sound->decompressOnLoad = i == 3;
    Audio_SetAsset(i, std::move(sound), "s");
  }
  Audio_WAVs(data, static_cast<uint32_t>(size), 16, chunk, 1);
  for (int32_t i = 0; i < 4; ++i) {
    const cAudio_Sound* s = Audio_GetSound(i);
    if (!s->dataBlock) continue;
    Check(s->dataBlock >= data + 16 && s->dataBlock + 4 + uint64_t{s->dataSize} <= data + 16 + chunk);
  }
  Audio_LoadGroupSoundData(1);
  for (int32_t i = 0; i < 4; ++i) Audio_GetSound(i)->FreeData();
  Audio_ResizeAssets(0);
  AudioGroups_Free();
  alGetError();  // a refused image may leave an error for the next input
  return 0;
}

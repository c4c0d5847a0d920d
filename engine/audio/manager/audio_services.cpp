// The audio manager behind the runner's service table.
#include "engine/audio/manager/audio_services.h"

#include "engine/audio/manager/audio_builtins.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/manager/sound_chunks.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/resource_counts.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/runner_services.h"

namespace {

void StopAll() { Audio_StopAll(true); }

int32_t CountEmitters(int32_t* highest, int32_t* allocated) {
  int32_t count;
  Audio_EmitterStatistics(&count, highest, allocated);
  return count;
}

}  // namespace

void Audio_StartFromDataFile() {
  OggAudio_Install();
  Audio_SetNoAudio(g_RunnerOptions.noAudio);
  Audio_SetEnabled(Options_Has(OPTION_AUDIO));
  const uint8_t* image = Data_Image();
  const uint32_t size = Data_ImageSize();
  if (const DataChunk* c = Data_FindChunk(Data_Tag("SOND"))) Audio_Load(image, size, c->offset, c->size);
  // The groups first: without any, every sound belongs to the data file's own group.
  if (Options_Has(OPTION_AUDIO))
    if (const DataChunk* c = Data_FindChunk(Data_Tag("AGRP"))) AudioGroup_Load(image, size, c->offset, c->size);
  if (const DataChunk* c = Data_FindChunk(Data_Tag("AUDO"))) Audio_WAVs(image, size, c->offset, c->size, 0);
  Audio_Init();
  Audio_LoadAllSoundData();
}

void Audio_FillRunnerServices(RunnerServices* services) {
  services->initAudio = Audio_StartFromDataFile;
  services->updateAudio = Audio_Tick;
  services->applyAudioChanges = Audio_PollOgg;
  services->stopAllAudio = StopAll;
  services->shutdownAudio = Audio_Shutdown;
  services->registerSoundBuiltins = Audio_RegisterBuiltins;
  g_ResourceCountHooks.audioEmitters = CountEmitters;
  g_AssetNameSeams[ASSET_SOUND] = AssetNameSeam{Audio_FindSoundByName, Audio_GetSoundName};
}

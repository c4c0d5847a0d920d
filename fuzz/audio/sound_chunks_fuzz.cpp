// Fuzz target: a data-file image whose SOND, AGRP and AUDO chunks go through the sound readers;
// every data block must then lie inside the image, and its WAVE parse must not read outside it.
#include <cstdint>
#include <cstring>

#include "engine/audio/al/al.h"
#include "engine/audio/al/al_records.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/sound_chunks.h"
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

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Quiet : tagIConsole {
  const char* VOutput(const char*, va_list) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 0xFFFFFFFFu) return 0;
  static Quiet quiet;
  g_DebugConsole = g_ErrorConsole = &quiet;
  alcMakeContextCurrent(Context());
  const uint32_t imageSize = static_cast<uint32_t>(size);
  uint32_t sond[2] = {}, agrp[2] = {}, audo[2] = {};
  for (uint32_t at = 8; imageSize - at >= 8;) {
    const uint32_t chunk = Word(data + at + 4);
    uint32_t* found = std::memcmp(data + at, "SOND", 4) == 0   ? sond
                      : std::memcmp(data + at, "AGRP", 4) == 0 ? agrp
                      : std::memcmp(data + at, "AUDO", 4) == 0 ? audo
                                                               : nullptr;
    if (found) {
      found[0] = at + 8;
      found[1] = chunk;  // the readers cut it to the image
    }
    if (chunk > imageSize - at - 8) break;
    at += 8 + chunk;
  }
  if (sond[0]) Audio_Load(data, imageSize, sond[0], sond[1]);
  if (agrp[0]) AudioGroup_Load(data, imageSize, agrp[0], agrp[1]);
  if (audo[0]) Audio_WAVs(data, imageSize, audo[0], audo[1], 0);
  for (int32_t i = 0; i < Audio_AssetCount(); ++i) {
    const cAudio_Sound* s = Audio_GetSound(i);
    if (!s || !s->dataBlock) continue;
    Check(s->dataBlock >= data && s->dataBlock + 4 <= data + size);
    Check(s->dataSize <= static_cast<size_t>(data + size - (s->dataBlock + 4)));
    Check(Word(s->dataBlock) == s->dataSize);
    Check(Audio_FindSoundByName(Audio_GetSoundName(i)) >= i || !Audio_GetSoundName(i));
  }
  Audio_LoadAllSoundData();
  alGetError();
  Audio_Shutdown();
  return 0;
}

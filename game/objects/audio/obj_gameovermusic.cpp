// obj_gameovermusic: holds the music at a low pitch for as long as it exists, through the
// music master's pitch override (a room start's reset lasts only until its next step).
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

constexpr double kGameOverPitch = 0.35;

}  // namespace

KIT_OBJECT_EVENT(obj_gameovermusic, Step, 0) {
  for (kit::Obj music : with(OBJ_musicmaster)) music.set(kit::var<"pitch_bend_override">, kGameOverPitch);
}

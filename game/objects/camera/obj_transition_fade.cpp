// obj_transition_fade: a room change behind a fade to black. It fades the screen, the music and
// the ambient loops out, waits 31 steps on the black screen and changes the room. Should other
// code destroy its screen fade, the screen counts as black: the room still changes, where
// waiting for the fade would leave the game silent in a room it never leaves.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kFadeRate = 0.01;     // alpha added per step: black after 100 steps
constexpr double kBlackSteps = 30;     // the room changes on the step after this many
constexpr double kMusicFadeMs = 1500;

auto& fadeout = V<"fadeout">;
auto& timer = V<"timer">;

}  // namespace

KIT_OBJECT_EVENT(obj_transition_fade, Create, 0) {
  self.set(fadeout, call(kit::script<"create_fade">, 0, kFadeRate, 0, true));
  if (kit::truth(call(B<"instance_exists">, self.get(fadeout)))) {
    at(self.get(fadeout)).set(V<"depth">, self.get(V<"depth">) - 1);  // in front of this instance
  }
  self.set(V<"goto">, global.get(V<"room">));
  for (kit::Obj looper : with(OBJ_audiolooper)) looper.set(fadeout, true);
  for (kit::Obj sound : with(OBJ_roomsfx)) sound.set(fadeout, true);
  for (kit::Obj music : with(OBJ_musicmaster)) {
    music.set(V<"fade_speed">, kMusicFadeMs);
    music.set(V<"track">, -1);
  }
  self.set(timer, 0);
}

KIT_OBJECT_EVENT(obj_transition_fade, Step, 0) {
  const bool fading = kit::truth(call(B<"instance_exists">, self.get(fadeout)));
  if (!fading || at(self.get(fadeout)).get(V<"alpha">) >= 1) {
    self.add(timer, 1.0);
    if (self.get(timer) > kBlackSteps) call(B<"room_goto">, self.get(V<"goto">));
  }
}

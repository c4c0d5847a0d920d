// Putting the game's data back to a new game's: every player-state and settings global (the
// console pause menu then reads the save files again), or only the story progress, which is
// then saved at once.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/data/start_values.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;
using game_data::StartArrays;
using game_data::StartValue;
namespace start = game_data::start;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Beside the groups the boot shares: the text scale and an option only the reset puts back.
constexpr StartValue kText[] = {
    start::Number(V<"font_scale">, 1),
    start::Number(V<"font_yoffset">, 0),
};
constexpr StartValue kResetOnly[] = {start::Bool(V<"alternate_shading">, false)};
constexpr StartValue kBookkeeping[] = {
    start::Number(V<"version_number">, 0),
    start::Bool(V<"override_checksum">, false),
};

// The story's start, written over the arrays in place (elements past the start's keep theirs).
void ResetStory() {
  game_data::StartValues_ApplyStory(game_data::kView, StartArrays::kElements);
  game_data::StartValues_ApplyStory(game_data::kProgress, StartArrays::kElements);
  game_data::StartValues_ApplyStory(game_data::kSpeedrun, StartArrays::kElements);
}

}  // namespace

KIT_SCRIPT(xbox_reset_game_data) {
  global.set(V<"game_language">, 0);
  call(kit::script<"xbox_get_os_language">);

  game_data::StartValues_Apply(kText, StartArrays::kElements);
  game_data::StartValues_Apply(game_data::kPlayState, StartArrays::kElements);
  game_data::StartValues_Apply(game_data::kView, StartArrays::kElements);
  game_data::StartValues_Apply(game_data::kRender, StartArrays::kElements);
  global.set(V<"secondary_item">, 0, true);
  game_data::StartValues_Apply(game_data::kProgress, StartArrays::kElements);
  game_data::StartValues_Apply(game_data::kOptions, StartArrays::kElements);
  game_data::StartValues_Apply(kResetOnly, StartArrays::kElements);
  game_data::StartValues_Apply(game_data::kSpeedrun, StartArrays::kElements);
  for (int32_t level = 0; level < game_data::kSpeedrunLevels; ++level) {
    for (kit::Var* v : game_data::kBestResults) global.set(*v, level, game_data::kNoRecord);
  }
  // The sequence starts again from its beginning.
  game_data::StartValues_Apply(game_data::kSpeedrunLate, StartArrays::kElements);

  call(kit::script<"init_default_controls">);
  game_data::StartValues_Apply(kBookkeeping, StartArrays::kElements);
  global.set(V<"player_file_name">, "");

  // The console's queue of achievements waiting to be reported, emptied.
  for (kit::Obj master : with(OBJ_xbox_master)) {
    master.set(V<"achievements_pending">, false);
    master.set(V<"achievement_pending">, -1);
    master.set(V<"achievement_pending_buffer">, 0);
    for (int32_t i = 0; Value(i) < global.get(V<"xbox_achievement_count">); ++i) {
      master.set(V<"achievement_pending">, i, 0);
    }
  }
  call(kit::script<"xbox_reset_gamertag">);
  return {};
}

KIT_SCRIPT(xbox_reset_save) {
  ResetStory();
  call(kit::script<"save_game">);
  return {};
}

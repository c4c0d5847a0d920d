// Linked into the programs that play the game's own data file: hands the player the game's
// compiled code, bound on first use (after main has started, so every function's registration
// is in).
#include <cstdio>
#include <string>

#include "game/kit/names.h"
#include "game/table/game_table.h"
#include "tools/harness/play.h"

namespace {

const CompiledGameInfo* BindGame() {
  std::string error;
  if (!GameTable_Bind(&error)) {
    std::fprintf(stderr, "%s", error.c_str());
    return nullptr;
  }
  kit::InstallNameCheck(GameTable_Info());  // other data files the program plays are not the game's
  return GameTable_Info();
}

const bool s_Registered = (vnharness::Play_SetGameCodeProvider(BindGame), true);

}  // namespace

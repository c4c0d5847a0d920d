// The game program: the runner over the game's data file with the game's compiled functions.
// "-list-missing" prints the functions still on their stand-ins and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/app_main.h"
#include "engine/runner/startup.h"
#include "game/kit/names.h"
#include "game/table/game_table.h"

int main(int argc, char** argv) {
  std::string error;
  if (!GameTable_Bind(&error)) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-list-missing") == 0) {
      const int32_t n = GameTable_ListStandIns(stdout);
      std::fprintf(stderr, "%d compiled functions are not written yet\n", n);
      return 0;
    }
  }
  // The kit's names bind to the generated records at load; a name the records lack ends the start.
  kit::InstallNameCheck();
  Runner_SetCompiledGame(GameTable_Info());
  return App_Main(argc, argv);
}

// Runs the game on its generated data file for a number of frames (default 120) without a
// window, on the harness's clock, printing the runner's console. Ends with a clear line when
// the game reaches a compiled function that is not written yet. --data FILE runs another data
// file; --list-missing prints the functions still on their stand-ins.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/compiled_game.h"
#include "game/kit/names.h"
#include "game/table/game_table.h"
#include "tools/harness/harness.h"

namespace {

vnharness::Harness* s_Run = nullptr;
bool s_Reached = false;

// An unhandled script error ends the process from inside the run, so the line is printed
// before the stand-in raises its error.
void StandInReached(const char* name) {
  if (s_Reached || !s_Run) return;
  s_Reached = true;
  const int32_t total = s_Run->game->compiledFunctionCount;
  std::printf("stopped in frame %lld: the game reached %s, which is not written yet (%d of %d compiled functions are)\n",
              static_cast<long long>(s_Run->frame), name, total - GameTable_StandInCount(), total);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 120;
  std::string data = VN_GAME_DATAFILE;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--list-missing") {
      std::string error;
      if (!GameTable_Bind(&error)) {
        std::fprintf(stderr, "%s", error.c_str());
        return 1;
      }
      const int32_t n = GameTable_ListStandIns(stdout);
      std::fprintf(stderr, "%d compiled functions are not written yet\n", n);
      return 0;
    } else if (!a.empty() && a[0] != '-') {
      frames = std::strtol(argv[i], nullptr, 10);
    } else {
      usage = true;
    }
  }
  if (frames <= 0 || usage) {
    std::fprintf(stderr, "usage: vn-game-run [--data FILE] [--list-missing] [frames > 0]\n");
    return 2;
  }
  std::string error;
  if (!GameTable_Bind(&error)) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  kit::InstallNameCheck();  // the kit's names bind to the generated records at load
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // no window, no sound card: mix into SDL's silent driver
  vnharness::Harness h;
  h.game = GameTable_Info();
  h.release.echo = true;
  h.error.echo = true;
  s_Run = &h;
  g_GameStandInObserver = StandInReached;
  const int32_t code = h.Run("-game \"" + data + "\"", frames);
  std::printf("ran %lld frames, exit code %d\n", static_cast<long long>(h.ticks), code);
  s_Run = nullptr;
  return s_Reached && code == 0 ? 1 : code;
}

// Program entry: starts the runtime's foundation and prints the runner banner.
#include <cstdio>

#include "engine/core/memory_manager.h"
#include "engine/io/thread.h"
#include "engine/io/timing.h"
#include "engine/runner/banner.h"

int main(int /*argc*/, char** /*argv*/) {
  Timing_Init();
  Thread_SetMainMarker();
  MemoryManager_EnablePools();
  char banner[256];
  Runner_FormatBanner(banner, sizeof banner);
  std::fputs(banner, stdout);
  return 0;
}

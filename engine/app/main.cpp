// Program entry: the runner's life cycle over the process's command line.
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

#include "engine/core/memory_manager.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/runner/startup.h"

namespace {

// The arguments joined into one command line; arguments with blanks are quoted again.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
    if (quote) line += '"';
    line += argv[i];
    if (quote) line += '"';
  }
  return line;
}

// The program's directory with its closing separator.
std::string ProgramDirectory(const char* argv0) {
  char exe[PATH_MAX];
  std::string path;
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) path.assign(exe, static_cast<size_t>(n));
  else if (argv0) path = argv0;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Timing_Init();
  Thread_SetMainMarker();
  MemoryManager_EnablePools();
  const std::string line = JoinArguments(argc, argv);
  const std::string dir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  return Runner_Main(line.c_str(), dir.c_str());
}

// vn-play: runs a game's data file headless on the injected clock for a number of frames, fed
// by an input script, and writes the per-frame record.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "tools/harness/play.h"

namespace {

const char kUsage[] =
    "usage: vn-play [--data FILE] [--room NAME] [--frames N] [--input FILE] [--seed S] [--record DIR] [--draws]\n"
    "  --data FILE   the data file (default: the game's generated one, when built)\n"
    "  --room NAME   the room to start in (default: the first)\n"
    "  --frames N    frames to run (default 600)\n"
    "  --input FILE  an input script: '<frame> key down LEFT', '<frame> mouse move X Y', ...\n"
    "  --seed S      the random generator's seed (default 1)\n"
    "  --record DIR  writes DIR/record.txt: per frame the instances, draw calls and files written\n"
    "  --draws       draw through a recording device and record each draw call\n";

bool Number(const char* text, long long low, long long high, long long* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vnharness::PlayOptions options;
#ifdef VN_GAME_DATAFILE
  options.dataPath = VN_GAME_DATAFILE;
#endif
  const std::string gameFile = options.dataPath;
  long long frames = 600;
  std::string inputPath, recordDir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    long long n = 0;
    if (a == "--data" && more) options.dataPath = argv[++i];
    else if (a == "--room" && more) options.room = argv[++i];
    else if (a == "--frames" && more && Number(argv[i + 1], 1, 100000000, &n)) frames = n, ++i;
    else if (a == "--seed" && more && Number(argv[i + 1], 0, 0xFFFFFFFFll, &n)) options.seed = static_cast<uint32_t>(n), ++i;
    else if (a == "--input" && more) inputPath = argv[++i];
    else if (a == "--record" && more) recordDir = argv[++i];
    else if (a == "--draws") options.recordDraws = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vn-play: bad argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // The game's own file runs with the game's code; any other file with the harness's slots.
  if (!gameFile.empty() && options.dataPath == gameFile) {
    options.game = vnharness::Play_GameCode();
    if (!options.game) {
      std::fprintf(stderr, "vn-play: the game's compiled code is not registered in this build\n");
      return 2;
    }
  }
  if (options.dataPath.empty()) {
    std::fprintf(stderr, "vn-play: no data file: pass --data FILE (the game's own is not built)\n");
    return 2;
  }
  std::vector<vnharness::ScriptedInput> input;
  if (!inputPath.empty()) {
    std::string text, error;
    if (!ReadFile(inputPath, &text)) {
      std::fprintf(stderr, "vn-play: cannot read the input script '%s'\n", inputPath.c_str());
      return 2;
    }
    if (!vnharness::InputScript_Parse(text, &input, &error)) {
      std::fprintf(stderr, "vn-play: %s: %s\n", inputPath.c_str(), error.c_str());
      return 2;
    }
  }
  if (!recordDir.empty()) {
    struct stat st {};
    if (mkdir(recordDir.c_str(), 0777) != 0 && (stat(recordDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      std::fprintf(stderr, "vn-play: cannot make the record folder '%s'\n", recordDir.c_str());
      return 2;
    }
  }

  vnharness::Play play;
  play.error.echo = true;
  play.recording = !recordDir.empty();
  std::string error;
  if (!play.Open(options, &error)) {
    std::fprintf(stderr, "vn-play: %s\n", error.c_str());
    return 1;
  }
  play.Queue(input);
  const long long ran = play.Step(frames);
  const std::string room = vnharness::Play::RoomName();
  const std::string lastError = play.lastError;
  const int32_t ended = play.ended;
  const int32_t code = play.Close();
  std::printf("ran %lld of %lld frames, last room %s%s%s\n", ran, frames, room.empty() ? "(none)" : room.c_str(),
              lastError.empty() ? "" : ", error: ", lastError.c_str());
  if (!recordDir.empty()) {
    const std::string path = recordDir + "/record.txt";
    std::ofstream out(path, std::ios::binary);
    out << play.record;
    if (!out) {
      std::fprintf(stderr, "vn-play: cannot write '%s'\n", path.c_str());
      return 1;
    }
    std::printf("record written to %s\n", path.c_str());
  }
  if (!lastError.empty()) return 1;
  return ended >= 0 ? ended : code;
}

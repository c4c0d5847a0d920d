// Reading a 1 MB text file line by line with file_text_readln (open, every line, eof tests,
// close) against a C fgets loop over the same file. Target: at most 2x the fgets time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/directories.h"
#include "engine/runner/builtins/file_builtins.h"

namespace {

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

// A temporary save area holding lines.txt: 1 MB of lines of 20 to 80 characters.
struct TextFile {
  std::string root, path;
  TextFile() {
    char tmpl[] = "/tmp/vn_bench_io_XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/save");
    Directories_Use(root.c_str(), root.c_str(), root.c_str(), (root + "/save/").c_str());
    path = root + "/save/lines.txt";
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    for (int i = 0; written < (1u << 20); ++i) {
      std::string line = "line " + std::to_string(i) + " " + std::string(15 + (i * 7) % 60, 'a' + i % 26) + "\r\n";
      out << line;
      written += line.size();
    }
    File_RegisterBuiltins();
  }
  ~TextFile() {
    Directories_Clear();
    std::filesystem::remove_all(root);
  }
};

TextFile& File() {
  static TextFile file;
  return file;
}

RValue Call(int32_t index, RValue* args, int argc) {
  RValue result;
  RValueFromReal(&result, 0);
  result.flags = 0;
  Function_CallByIndex(index, result, nullptr, nullptr, argc, args);
  return result;
}

void BM_FileTextReadln(benchmark::State& state) {
  File();
  const int32_t open = Function_FindBuiltIn("file_text_open_read");
  const int32_t readln = Function_FindBuiltIn("file_text_readln");
  const int32_t eof = Function_FindBuiltIn("file_text_eof");
  const int32_t close = Function_FindBuiltIn("file_text_close");
  int64_t lines = 0;
  for (auto _ : state) {
    RValue name;
    RValueInitString(&name, "lines.txt");
    RValue slot = Call(open, &name, 1);
    RValueDestroy(&name);
    for (;;) {
      RValue end = Call(eof, &slot, 1);
      if (end.val != 0) break;
      RValue line = Call(readln, &slot, 1);
      benchmark::DoNotOptimize(line.pRefString);
      RValueDestroy(&line);
      ++lines;
    }
    Call(close, &slot, 1);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FileTextReadln)->Unit(benchmark::kMillisecond);

void BM_CFgets(benchmark::State& state) {
  const std::string path = File().path;
  char line[4096];
  int64_t lines = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    while (std::fgets(line, sizeof line, f)) {
      benchmark::DoNotOptimize(line);
      ++lines;
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CFgets)->Unit(benchmark::kMillisecond);

}  // namespace

// Whole decodes of a 30-second stereo Ogg file: DecompressOgg's decode against a bare ov_read
// loop over the same bytes in memory (the decode should cost at most 1.1 times the bare loop).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/ogg/ogg_decode.h"
#include "engine/core/memory_manager.h"

namespace {

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(std::string(VN_SOURCE_DIR) + "/bench/audio/long_stereo.ogg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void BM_DecompressOgg(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  for (auto _ : state) {
    OggPcm pcm;
    if (!Ogg_DecodeWhole(file.data(), file.size(), "long_stereo.ogg", &pcm)) {
      state.SkipWithError("the file does not decode");
      return;
    }
    benchmark::DoNotOptimize(pcm.data);
    MemoryManager_Free(pcm.data);
  }
}

void BM_BareOvRead(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  for (auto _ : state) {
    OggMemoryStream memory{file.data(), static_cast<uint32_t>(file.size()), 0};
    OggVorbis_File vf;
    std::memset(&vf, 0, sizeof vf);
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, OggMemory_Callbacks()) < 0) {
      state.SkipWithError("the file does not open");
      return;
    }
    std::vector<char> out(static_cast<size_t>(ov_pcm_total(&vf, -1)) * 4);
    size_t got = 0;
    int section = 0;
    while (got < out.size()) {
      const size_t room = out.size() - got;
      const long n = ov_read(&vf, out.data() + got, room > 65536 ? 65536 : static_cast<int>(room), &section);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(out.data());
    ov_clear(&vf);
  }
}

BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);

}  // namespace

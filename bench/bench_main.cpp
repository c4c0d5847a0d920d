// Benchmark driver: runs the benchmarks, then prints how each implementation compares.
// Benchmarks named "<group>/<impl>/<case>" are paired by group and case; every other
// implementation is printed as a ratio of the first one seen (its time / first's time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // Options such as a fixed iteration count or manual timing do not part a pair.
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      size_t a = name.find('/');
      size_t b = a == std::string::npos ? a : name.find('/', a + 1);
      if (b == std::string::npos) continue;
      std::string key = name.substr(0, a) + "/" + name.substr(b + 1);
      std::string impl = name.substr(a + 1, b - a - 1);
      auto& row = rows_[key];
      if (row.empty()) order_.push_back(key);
      row.push_back({impl, r.GetAdjustedRealTime()});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    bool header = false;
    for (const std::string& key : order_) {
      const auto& row = rows_[key];
      if (row.size() < 2) continue;
      if (!header) {
        std::printf("\nratios (time / time of the first implementation):\n");
        header = true;
      }
      for (size_t i = 1; i < row.size(); ++i)
        std::printf("  %-40s %s / %s = %.2f\n", key.c_str(), row[i].first.c_str(), row[0].first.c_str(),
                    row[i].second / row[0].second);
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Benchmark driver: runs the benchmarks, then prints how each implementation compares.
// Benchmarks named "<group>/<impl>/<case>" are paired by group and case; every other
// implementation is printed as a ratio of the first one seen (its time / first's time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_goals.h"

namespace {

struct Goal {
  std::string impl, base;
  double most;
};

std::map<std::string, std::vector<Goal>>& Goals() {
  static std::map<std::string, std::vector<Goal>> goals;
  return goals;
}

double TimeOf(const std::vector<std::pair<std::string, double>>& row, const std::string& impl) {
  for (const auto& [name, time] : row)
    if (name == impl) return time;
  return -1;
}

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
      auto goals = Goals().find(key);
      if (goals != Goals().end()) {
        for (const Goal& g : goals->second) {
          const double t = TimeOf(row, g.impl);
          const double base = TimeOf(row, g.base);
          if (t < 0 || base <= 0) continue;
          const double r = t / base;
          std::printf("  %-40s %s / %s = %.2f   (goal <= %.2f: %s)\n", key.c_str(), g.impl.c_str(),
                      g.base.c_str(), r, g.most, r <= g.most ? "met" : "not met");
        }
      }
      auto inGoal = [&](const std::string& impl) {
        if (goals == Goals().end()) return false;
        for (const Goal& g : goals->second)
          if (g.impl == impl || g.base == impl) return true;
        return false;
      };
      for (size_t i = 1; i < row.size(); ++i) {
        if (inGoal(row[i].first) && inGoal(row[0].first)) continue;
        std::printf("  %-40s %s / %s = %.2f\n", key.c_str(), row[i].first.c_str(), row[0].first.c_str(),
                    row[i].second / row[0].second);
      }
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> rows_;
  std::vector<std::string> order_;
};

}  // namespace

void BenchGoal(const char* key, const char* impl, const char* base, double most) {
  Goals()[key].push_back({impl, base, most});
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

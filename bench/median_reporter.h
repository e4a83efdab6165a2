// The console report of Google Benchmark, keeping each benchmark's times so that the ratios
// printed after the table come from the median of its repetitions. The ratios use the
// process's CPU time: every benchmark reads on one thread, and on a shared machine the wall
// time also counts the waits for a processor (both are in the table).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xo::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // `ratios` runs after the table, when every median is known.
  explicit MedianReporter(std::function<void(MedianReporter&)> ratios)
      : ConsoleReporter(OO_Tabular), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred)
        continue;
      if (r.run_type == Run::RT_Iteration)
        times_[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
      else if (r.aggregate_name == "median")  // --benchmark_report_aggregates_only
        medians_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    ratios_(*this);
  }
  // The median CPU time (in the benchmark's unit) of the runs named `name`, 0 when none ran.
  double median(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) {
      auto m = medians_.find(name);
      return m != medians_.end() ? m->second : 0;
    }
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  std::function<void(MedianReporter&)> ratios_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

}  // namespace xo::bench

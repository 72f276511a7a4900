/*
 * Collects benchmark times while the console table is printed, then turns them into one-line
 * figures for scripts. ReportRuns files seconds per call under the benchmark's name, medianSeconds
 * reduces them to one number, and printSummary looks them up by the names that Measurement::name
 * builds. It must therefore run after the benchmarks, and registered names must match exactly.
 */
#include "bench/summary.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double secondsPerCall(const benchmark::BenchmarkReporter::Run& run) {
  // The multiplier is units per second, so 250 in milliseconds becomes 250 / 1000 = 0.25.
  return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A failed run has no usable time; if all fail, the name stays unknown and its lines are left
    // out.
    if (run.error_occurred) continue;
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Aggregate) {
      // Other aggregates, such as mean and stddev, are dropped so that they never mix with the
      // samples.
      if (run.aggregate_name == "median") medians_[name] = secondsPerCall(run);
    } else {
      samples_[name].push_back(secondsPerCall(run));
    }
  }
}

double MedianReporter::medianSeconds(const std::string& name) const {
  const auto median = medians_.find(name);
  // The library's own median wins; samples serve only when no aggregate was reported.
  if (median != medians_.end()) return median->second;
  const auto samples = samples_.find(name);
  if (samples == samples_.end() || samples->second.empty()) return -1;
  // Sorts a copy, since this method is const.
  std::vector<double> sorted = samples->second;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // Samples 1, 2, 4, 9 give (2 + 4) / 2 = 3; of three samples, the middle one is taken.
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

void printSummary(const std::vector<Measurement>& measurements, const MedianReporter& reporter) {
  std::printf("\n");
  for (const Measurement& m : measurements) {
    const char* road = m.road.c_str();
    const char* size = m.size.c_str();
    const double module = reporter.medianSeconds(m.name("module"));
    // The -1 used for a missing floor, like the one for an unknown name, fails every "> 0" test
    // below, which also keeps the divisions from a zero divisor.
    const double floor = m.floor ? reporter.medianSeconds(m.name("floor")) : -1;
    if (module > 0 && floor > 0) std::printf("ratio %s %s %.2f\n", road, size, module / floor);
    if (m.inputBytes > 0 && m.modulePeak > 0) {
      std::printf("peak %s %s %.2f\n", road, size, static_cast<double>(m.modulePeak) / m.inputBytes);
    }
    if (module > 0) std::printf("time %s %s %.6g\n", road, size, module);
    // 104857600 bytes in 0.5 s print as 200.0.
    if (module > 0 && m.inputBytes > 0) std::printf("mbps %s %s %.1f\n", road, size, m.inputBytes / kMiB / module);
    if (floor > 0) std::printf("floor_time %s %s %.6g\n", road, size, floor);
    if (floor > 0 && m.inputBytes > 0) std::printf("floor_mbps %s %s %.1f\n", road, size, m.inputBytes / kMiB / floor);
    if (m.floor && m.inputBytes > 0 && m.floorPeak > 0) {
      std::printf("floor_peak %s %s %.2f\n", road, size, static_cast<double>(m.floorPeak) / m.inputBytes);
    }
    const double second = m.secondFloor ? reporter.medianSeconds(m.name("second_floor")) : -1;
    if (second > 0) {
      const char* secondRoad = m.secondRoad.c_str();
      // The second ratio divides the same module time by the other floor.
      if (module > 0) std::printf("ratio %s %s %.2f\n", secondRoad, size, module / second);
      std::printf("floor_time %s %s %.6g\n", secondRoad, size, second);
      if (m.inputBytes > 0) std::printf("floor_mbps %s %s %.1f\n", secondRoad, size, m.inputBytes / kMiB / second);
    }
  }
  std::fflush(stdout);
}

}  // namespace bench

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// One measurement: the module's road and, where one exists, its floor, each
// a callable that does the job once.
struct Measurement {
  std::string road;                 // summary label: "saved_model", "checkpoint", ...
  std::string size;                 // summary label: "100MB", "round_trip", ...
  std::uint64_t inputBytes = 0;     // what throughput and peak memory are measured against; 0: neither
  std::function<void()> module;
  std::function<void()> floor;      // empty: no floor, so no ratio
  // A second floor, reported as the road `secondRoad` ("ratio saved_model_parse
  // 100MB ..."); empty: none.
  std::function<void()> secondFloor;
  std::string secondRoad;
  std::function<void()> warmModule;  // a small call of the same road (see peakMemory)
  std::function<void()> warmFloor;
  benchmark::TimeUnit unit = benchmark::kMillisecond;
  // Whether every call starts from a trimmed heap (see registerSide), as a
  // host's one call for a large input does, instead of reusing the pages
  // that the previous call of the same benchmark freed.
  bool coldEachCall = false;
  // Filled by the peak pass, in bytes.
  std::uint64_t modulePeak = 0;
  std::uint64_t floorPeak = 0;

  std::string name(const char* side) const { return road + "/" + size + "/" + side; }
};

// Google Benchmark's console table, keeping the median real time of each
// benchmark by its registered name (the plain run times when there are no
// aggregates).
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(OutputOptions options) : benchmark::ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override;

  // Median seconds per call of the benchmark registered as `name`; negative
  // when it did not run.
  double medianSeconds(const std::string& name) const;

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> samples_;
};

// Prints, after the table, the lines that scripts read, for each measurement
// that ran:
//   ratio ROAD SIZE VALUE        module time / floor time (medians)
//   peak ROAD SIZE MULTIPLE      module peak memory / input bytes
//   time ROAD SIZE SECONDS       module median time per call
//   mbps ROAD SIZE VALUE         input MiB per second of the module
//   floor_time, floor_mbps, floor_peak ROAD SIZE VALUE   the same for the floor
// and, for a measurement with a second floor, its `ratio`, `floor_time` and
// `floor_mbps` lines under the second floor's road name.
void printSummary(const std::vector<Measurement>& measurements, const MedianReporter& reporter);

}  // namespace bench

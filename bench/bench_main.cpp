// pelgrin-bench: the module's two roads through the stand-in host, each beside
// its floor, on inputs that the program writes for itself. See --help.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_inputs.h"
#include "bench/floors.h"
#include "bench/peak_memory.h"
#include "bench/scratch_folder.h"
#include "bench/summary.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/framework/types.pb.h"
#include "veldra/data/CharArray.hpp"
#include "veldra/data/TypedArray.hpp"

namespace {

using bench::Measurement;
using veldra::data::Array;
using Inputs = std::vector<Array>;

constexpr std::uint64_t kMiB = 1024 * 1024;
// Inputs from this size on are measured cold: every call from a trimmed heap.
constexpr std::uint64_t kColdBytes = 16 * kMiB;

const char kUsage[] =
    "usage: pelgrin-bench [--quick] [--only=ROAD,...] [--repetitions=N] [--dir=FOLDER] [--no-peak]\n"
    "                     [benchmark flags]\n"
    "  --quick          only the smaller sizes (1 MB SavedModel, 1 MB variables), 3 repetitions\n"
    "  --only=ROAD,...  prepare and run only these: saved_model, checkpoint, checkpoint_double,\n"
    "                   checkpoint_open, checkpoint_revisited, small_call\n"
    "  --max-size=MB    leave out the inputs larger than MB megabytes\n"
    "  --repetitions=N  repetitions of every benchmark (default 5, 3 with --quick); the median counts\n"
    "  --dir=FOLDER     where the inputs are written (default TMPDIR or /tmp, /var/tmp if that is tmpfs)\n"
    "  --no-peak        skip the peak-memory pass\n"
    "Google Benchmark's own flags (--benchmark_filter=...) pass through; repetitions\n"
    "of all benchmarks are interleaved at random unless\n"
    "--benchmark_enable_random_interleaving=false is given.\n";

struct Options {
  bool quick = false;
  bool peak = true;
  int repetitions = 0;
  std::string dir;
  std::string only;  // comma-separated roads; empty: all
  std::uint64_t maxMB = UINT64_MAX;

  bool wants(const std::string& road) const {
    // The commas on both sides make whole names match: with only = "checkpoint_open", a search for
    // ",checkpoint," finds nothing, so the shorter road is not run by accident.
    return only.empty() || ("," + only + ",").find("," + road + ",") != std::string::npos;
  }
};

// One call through the stand-in host that must deliver its outputs.
pelgrin_host::CallResult callOk(pelgrin_host::Host& host, const Inputs& inputs, std::int32_t slots) {
  pelgrin_host::CallResult result = host.call(inputs, slots);
  // While inputs are being prepared this exception ends the program. Inside a running benchmark
  // registerSide catches it and marks that benchmark as failed.
  if (!result.ok()) throw std::runtime_error("the call failed: " + result.errorText);
  return result;
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // Takes the first processor's line and skips the colon and the blank after it. If the file
    // cannot be read or has no such line, the loop ends and the name is "unknown".
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// Whole MiB, rounded down: 8192 x 8192 floats give "256MB", and anything under 1 MiB gives "0MB".
std::string sizeLabel(std::uint64_t bytes) { return std::to_string(bytes / kMiB) + "MB"; }

// Whether two JSON texts hold the same bytes, each as often. The floor's
// printer takes map fields in the runtime's map order, which differs from one
// parse to the next, while the module prints them in key order, so the texts
// themselves need not be equal.
bool sameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Counts up for one text and down for the other, in one pass each and without sorting. A count
  // that drops below zero wraps to a large value, which is still not zero: "aab" against "abb"
  // leaves 1 for 'a' and a wrapped count for 'b'. Texts with the same bytes in another order pass,
  // so this is weaker than equality.
  std::vector<std::size_t> counts(256);
  // Read as unsigned char, since a plain char of 128 or more may be negative and would index
  // outside the table.
  for (const unsigned char c : a) ++counts[c];
  for (const unsigned char c : b) --counts[c];
  for (const std::size_t count : counts) {
    if (count != 0) return false;
  }
  return true;
}

// The "saved_model" road and its floor on one file; checks once that the two
// give the same text.
Measurement savedModel(pelgrin_host::Host& host, const std::string& path, const std::string& label,
                       std::uint64_t bytes, const std::string& warmPath) {
  Measurement m;
  m.road = "saved_model";
  m.size = label;
  m.inputBytes = bytes;
  // Held by shared_ptr, so that copies of the closures share one set of arrays and keep them alive
  // after this function returns. The host is captured by reference and must outlive the
  // measurement.
  auto inputs = std::make_shared<Inputs>(
      Inputs{pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(path)});
  auto warm = std::make_shared<Inputs>(
      Inputs{pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(warmPath)});
  m.module = [&host, inputs] { benchmark::DoNotOptimize(callOk(host, *inputs, 1)); };
  m.floor = [path] { benchmark::DoNotOptimize(bench::savedModelFloor(path)); };
  m.secondFloor = [path] { benchmark::DoNotOptimize(bench::savedModelParseFloor(path)); };
  m.secondRoad = "saved_model_parse";
  // The warm pair makes the same calls on the tiny model. The peak-memory pass hands them to
  // peakMemory together with the measured ones.
  m.warmModule = [&host, warm] { callOk(host, *warm, 1); };
  m.warmFloor = [warmPath] { bench::savedModelFloor(warmPath); };

  // The check needs both JSON texts in memory at the same time, which is large for the big models.
  // It is passed on as a predicate, and only its answer is used here.
  const bool agree = bench::holdsInChild([&] {
    const pelgrin_host::CallResult result = callOk(host, *inputs, 1);
    const std::string json = veldra::data::CharArray(result.outputs.at(0)).asciiText();
    std::printf("# saved_model %s: file %llu bytes, JSON text %zu bytes\n", label.c_str(),
                static_cast<unsigned long long>(bytes), json.size());
    return sameBytes(json, bench::savedModelFloor(path));
  });
  if (!agree) throw std::runtime_error("module and floor disagree on " + path);
  return m;
}

// Compares the dimensions first, so that memcmp runs only over arrays of equal length. The
// comparison is by bits: 0.0 and -0.0 count as different, and a NaN equals a NaN with the same
// bits. T must be the element type of both arrays.
template <typename T>
bool sameElements(const Array& a, const Array& b) {
  const veldra::data::TypedArray<T> x(a);
  const veldra::data::TypedArray<T> y(b);
  return x.getDimensions() == y.getDimensions() &&
         std::memcmp(x.cbegin(), y.cbegin(), x.getNumberOfElements() * sizeof(T)) == 0;
}

// The "checkpoint" road and its floor on one variable; checks once that the
// two give the same array.
Measurement checkpoint(pelgrin_host::Host& host, const std::string& road, const bench::CheckpointVariable& variable,
                       const bench::CheckpointVariable& warmVariable) {
  Measurement m;
  m.road = road;
  // The label and the throughput follow the variable's own bytes, not the length of the files
  // around it.
  m.size = sizeLabel(variable.size);
  m.inputBytes = variable.size;
  auto inputs = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                                pelgrin_host::charArray(variable.indexPath),
                                                pelgrin_host::doubleArray({static_cast<double>(variable.node)})});
  auto warm = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                              pelgrin_host::charArray(warmVariable.indexPath),
                                              pelgrin_host::doubleArray({static_cast<double>(warmVariable.node)})});
  m.module = [&host, inputs] { benchmark::DoNotOptimize(callOk(host, *inputs, 2)); };
  m.floor = [variable] { benchmark::DoNotOptimize(bench::checkpointFloor(variable)); };
  m.warmModule = [&host, warm] { callOk(host, *warm, 2); };
  m.warmFloor = [warmVariable] { bench::checkpointFloor(warmVariable); };

  const pelgrin_host::CallResult result = callOk(host, *inputs, 2);
  const Array floor = bench::checkpointFloor(variable);
  // The element type has to be chosen at run time from the dtype, as the typed view is a template;
  // anything but DT_DOUBLE is read as float.
  const bool same = variable.dtype == tensorflow::DT_DOUBLE ? sameElements<double>(result.outputs.at(0), floor)
                                        : sameElements<float>(result.outputs.at(0), floor);
  // The second output is the variable's number of dimensions, 2 for a shape of 512 x 512. It is
  // checked along with the values.
  if (!same || veldra::data::TypedArray<std::uint64_t>(result.outputs.at(1))[0] != variable.shape.size()) {
    throw std::runtime_error("module and floor disagree on " + variable.indexPath);
  }
  return m;
}

// Opening a checkpoint with a large object graph: one call for a scalar
// variable of it, against reading and parsing the graph alone.
Measurement largeGraph(pelgrin_host::Host& host, const bench::LargeGraphCheckpoint& large,
                       const bench::LargeGraphCheckpoint& tiny, const std::string& label) {
  Measurement m;
  m.road = "checkpoint_open";
  // The label's suffix tells the two kinds of graph apart: "100000_nodes" for layers and
  // "10000000_empty_nodes" for the hand-made one.
  m.size = std::to_string(large.nodes) + label;
  // The work lies in the graph and not in the four bytes of the scalar, so rates and peak_x are
  // taken against the graph's entry.
  m.inputBytes = large.entrySize;
  auto inputs = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                                pelgrin_host::charArray(large.variable.indexPath),
                                                pelgrin_host::doubleArray({static_cast<double>(large.variable.node)})});
  auto warm = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                              pelgrin_host::charArray(tiny.variable.indexPath),
                                              pelgrin_host::doubleArray({static_cast<double>(tiny.variable.node)})});
  m.module = [&host, inputs] { benchmark::DoNotOptimize(callOk(host, *inputs, 2)); };
  m.floor = [large] { benchmark::DoNotOptimize(bench::objectGraphFloor(large)); };
  m.warmModule = [&host, warm] { callOk(host, *warm, 2); };
  m.warmFloor = [tiny] { bench::objectGraphFloor(tiny); };

  callOk(host, *inputs, 2);
  // The floor returns the number of nodes it parsed. Comparing it shows that the floor reads the
  // whole graph and not just a part of it.
  if (bench::objectGraphFloor(large) != large.nodes) throw std::runtime_error("the object graph lost nodes");
  return m;
}

// One call that must fail with `text`.
void callFails(pelgrin_host::Host& host, const Inputs& inputs, const std::string& text) {
  const pelgrin_host::CallResult result = host.call(inputs, 2);
  // The text must match exactly, so a call that fails for some other reason, such as a file that
  // cannot be opened, is not timed as if it were the expected miss.
  if (result.ok() || result.errorText != text) throw std::runtime_error("the call did not fail with " + text);
}

// An index whose entries all name one empty block: the call that finds no
// entry in it, against reading the file and expanding the block once.
Measurement revisitedBlock(pelgrin_host::Host& host, const bench::RevisitedBlockIndex& index,
                           const bench::RevisitedBlockIndex& small, std::size_t entries) {
  Measurement m;
  m.road = "checkpoint_revisited";
  m.size = std::to_string(index.zeros / kMiB) + "MB_block_" + std::to_string(entries) + "_entries";
  // This is the length of the index as stored, with its block compressed, so rates and peak_x do
  // not refer to the expanded bytes.
  m.inputBytes = index.length;
  auto inputs = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                                pelgrin_host::charArray(index.path), pelgrin_host::doubleArray({0})});
  auto warm = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                              pelgrin_host::charArray(small.path), pelgrin_host::doubleArray({0})});
  m.module = [&host, inputs] { callFails(host, *inputs, "Entry not found"); };
  m.floor = [index] { benchmark::DoNotOptimize(bench::revisitedBlockFloor(index)); };
  m.warmModule = [&host, warm] { callFails(host, *warm, "Entry not found"); };
  m.warmFloor = [small] { bench::revisitedBlockFloor(small); };

  // Runs once during preparation, so that an unexpected success or another error stops the program
  // before any timing.
  m.module();
  if (bench::revisitedBlockFloor(index) != index.zeros) throw std::runtime_error("the block lost bytes");
  std::printf("# checkpoint_revisited %s: index %llu bytes\n", m.size.c_str(),
              static_cast<unsigned long long>(index.length));
  return m;
}

// Small calls: a whole module lifetime around one tiny call, one tiny call on
// a loaded module, and a call of an unknown command (dispatch alone).
std::vector<Measurement> smallCalls(pelgrin_host::Host& host, const bench::LargeGraphCheckpoint& tiny) {
  auto inputs = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("checkpoint"),
                                                pelgrin_host::charArray(tiny.variable.indexPath),
                                                pelgrin_host::doubleArray({static_cast<double>(tiny.variable.node)})});
  auto unknown = std::make_shared<Inputs>(Inputs{pelgrin_host::charArray("none"), pelgrin_host::charArray("")});
  // No input size, floor or warm call is set for these three, so they are timed in the module
  // alone, in microseconds.
  std::vector<Measurement> calls(3);
  for (Measurement& m : calls) {
    m.road = "small_call";
    m.unit = benchmark::kMicrosecond;
  }
  calls[0].size = "load_cycle";
  // The host is a local of the closure, so its construction and destruction fall inside the timed
  // call. The other two reuse the shared host and leave that cost out.
  calls[0].module = [inputs] {
    pelgrin_host::Host loaded;
    benchmark::DoNotOptimize(callOk(loaded, *inputs, 2));
  };
  calls[1].size = "round_trip";
  calls[1].module = [&host, inputs] { benchmark::DoNotOptimize(callOk(host, *inputs, 2)); };
  calls[2].size = "dispatch";
  // This goes through callOk, so the module has to answer an unknown command without an error; a
  // failure here would stop the program.
  calls[2].module = [&host, unknown] { benchmark::DoNotOptimize(callOk(host, *unknown, 1)); };
  // Runs each closure once as a check before it is handed back.
  for (Measurement& m : calls) m.module();
  return calls;
}

void registerSide(const Measurement& m, const char* side, const std::function<void()>& run,
                  std::uint64_t peak, int repetitions) {
  // The closure runs later, inside RunSpecifiedBenchmarks, and holds `m` and `run` by reference.
  // The measurements must therefore stay alive and in place until then: adding to their vector
  // after this call could move them. `peak` is copied, so it must be final at registration.
  benchmark::RegisterBenchmark(m.name(side).c_str(), [&m, &run, peak](benchmark::State& state) {
    // Every run starts from a heap without free resident pages, whatever ran
    // before it: otherwise a large buffer may land on pages that an earlier
    // benchmark left behind and skip the page faults that a fresh one pays.
    // Large inputs trim before every call (outside the timing), so that each
    // call pays for its memory as a host's single import of it does.
    malloc_trim(0);
    try {
      for (auto _ : state) {
        if (m.coldEachCall) {
          // Keeps the trim out of the measured time, while the page faults that it causes later
          // stay in.
          state.PauseTiming();
          malloc_trim(0);
          state.ResumeTiming();
        }
        run();
      }
    } catch (const std::exception& e) {
      // Ends just this benchmark with the message; the others still run.
      state.SkipWithError(e.what());
      return;
    }
    if (m.inputBytes > 0) {
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.inputBytes));
      // Peak memory as a multiple of the input: a peak of 128 MiB for an input of 64 MiB shows as
      // 2. A peak of 0 means that none was measured, and the counter is left out.
      if (peak > 0) state.counters["peak_x"] = static_cast<double>(peak) / static_cast<double>(m.inputBytes);
    }
  })->Unit(m.unit)->UseRealTime()->Repetitions(repetitions)->DisplayAggregatesOnly(true);
}

int run(int argc, char** argv) {
  Options options;
  // Benchmark's parser expects the program name in front, so the list starts with it and collects
  // the flags that are not handled here.
  std::vector<char*> benchmarkArgs{argv[0]};
  // A writable array, because Initialize takes char pointers without const; static, so that it
  // lasts beyond this function.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool interleaveGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--no-peak") {
      options.peak = false;
    } else if (arg.rfind("--repetitions=", 0) == 0) {
      // 14 is the length of "--repetitions=". Text that is not a number makes stoi throw, and main
      // turns that into exit code 1.
      options.repetitions = std::stoi(arg.substr(14));
    } else if (arg.rfind("--max-size=", 0) == 0) {
      options.maxMB = std::stoull(arg.substr(11));
    } else if (arg.rfind("--only=", 0) == 0) {
      options.only = arg.substr(7);
    } else if (arg.rfind("--dir=", 0) == 0) {
      options.dir = arg.substr(6);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      // Either value given by the user counts, so the default is not added next to it.
      if (arg.rfind("--benchmark_enable_random_interleaving", 0) == 0) interleaveGiven = true;
      benchmarkArgs.push_back(argv[i]);
    }
  }
  if (!interleaveGiven) benchmarkArgs.insert(benchmarkArgs.begin() + 1, interleave);
  // A missing count, zero or a negative one all end up as the default.
  if (options.repetitions <= 0) options.repetitions = options.quick ? 3 : 5;
  int benchmarkArgc = static_cast<int>(benchmarkArgs.size());
  // The null pointer ends the list as argv does. It is added after the count was taken, so it is
  // not counted as an argument.
  benchmarkArgs.push_back(nullptr);
  benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
  // Initialize has removed the flags it knows. What remains is known to neither side, such as a
  // misspelled option, and ends the program with code 2 before anything is written to disk.
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, benchmarkArgs.data())) return 2;

  const fixtures::TempFolder scratch(bench::scratchParent(options.dir));
  // A signal that kills the process runs no destructors, so the folder's own clean-up would not be
  // reached. The path is given to this guard as well.
  const bench::RemovedOnSignal removal(scratch.path());
  std::printf("# cpu: %s, %ld online\n", cpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("# inputs: %s (%s), written by this run; read warm, from the page cache\n",
              scratch.path().c_str(), bench::fileSystemName(scratch.path()).c_str());
  std::printf("# heap: inputs of %llu MB and more cold (each call from a trimmed heap), smaller ones as repeated calls\n",
              static_cast<unsigned long long>(kColdBytes / kMiB));
  // Shows the header lines before the long preparation, even when stdout goes to a file or pipe
  // and is fully buffered.
  std::fflush(stdout);
  const std::string dir = scratch.path();

  // Declared before the measurements, whose closures refer to it, so that it is destroyed after
  // them.
  pelgrin_host::Host host;
  std::vector<Measurement> measurements;

  std::fprintf(stderr, "writing inputs...\n");
  // Five nodes is the smallest graph that holds a layer. It serves as the warm-up input of the
  // checkpoint roads and as the input of the small calls, so it is written whatever roads are
  // chosen.
  const bench::LargeGraphCheckpoint tiny = bench::writeLargeGraphCheckpoint(dir + "/tiny", 5);
  const std::string tinyModel = dir + "/tiny.pb";
  bench::writeSavedModel(tinyModel, 16 * 1024);

  const std::vector<std::uint64_t> modelSizes =
      options.quick ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{1, 20, 100};
  // A road that is not wanted gets an empty list, so its loop has no rounds and writes no files.
  for (const std::uint64_t mb : options.wants("saved_model") ? modelSizes : std::vector<std::uint64_t>{}) {
    if (mb > options.maxMB) continue;
    const std::string path = dir + "/saved_model_" + std::to_string(mb) + "MB.pb";
    const std::uint64_t bytes = bench::writeSavedModel(path, mb * kMiB);
    measurements.push_back(savedModel(host, path, std::to_string(mb) + "MB", bytes, tinyModel));
  }

  using Shape = std::vector<std::int64_t>;
  const std::vector<Shape> floatShapes = options.quick ? std::vector<Shape>{{512, 512}}
                                                       : std::vector<Shape>{{512, 512}, {4096, 4096}, {8192, 8192}};
  for (const Shape& shape : options.wants("checkpoint") ? floatShapes : std::vector<Shape>{}) {
    // Checked before writing, so a skipped size costs no disk space. The three shapes come to 1,
    // 64 and 256 MB: with --max-size=100 the last is left out.
    if (static_cast<std::uint64_t>(shape[0] * shape[1]) * 4 / kMiB > options.maxMB) continue;
    const std::string folder = dir + "/float_" + std::to_string(shape[0]);
    const bench::CheckpointVariable variable = bench::writeVariableCheckpoint(folder, tensorflow::DT_FLOAT, shape);
    measurements.push_back(checkpoint(host, "checkpoint", variable, tiny.variable));
  }
  // At 8 bytes an element these shapes are 1 MB and 64 MB.
  const Shape doubleShape = options.quick ? Shape{256, 512} : Shape{2048, 4096};
  if (options.wants("checkpoint_double") &&
      static_cast<std::uint64_t>(doubleShape[0] * doubleShape[1]) * 8 / kMiB <= options.maxMB) {
    const bench::CheckpointVariable variable =
        bench::writeVariableCheckpoint(dir + "/double", tensorflow::DT_DOUBLE, doubleShape);
    measurements.push_back(checkpoint(host, "checkpoint_double", variable, tiny.variable));
  }
  if (options.wants("checkpoint_open")) {
    // This graph has the same size with --quick and is not subject to --max-size.
    const bench::LargeGraphCheckpoint large = bench::writeLargeGraphCheckpoint(dir + "/graph", 100000);
    measurements.push_back(largeGraph(host, large, tiny, "_nodes"));
    // Two bytes a node: the most nodes that a graph's length can hold.
    const std::int32_t emptyNodes = options.quick ? 1000000 : 10000000;
    // Ten million nodes at two bytes are 20000000 bytes, 19 in whole MiB, so --max-size=19 still
    // admits them and 18 does not.
    if (2 * static_cast<std::uint64_t>(emptyNodes) / kMiB <= options.maxMB) {
      const bench::LargeGraphCheckpoint empty = bench::writeEmptyNodesCheckpoint(dir + "/empty_nodes", emptyNodes);
      measurements.push_back(largeGraph(host, empty, tiny, "_empty_nodes"));
    }
  }
  if (options.wants("checkpoint_revisited")) {
    constexpr std::size_t kEntries = 1000;
    // The warm-up index takes the same path through a block of 4096 zeros and two entries, which
    // keeps it cheap.
    const bench::RevisitedBlockIndex small = bench::writeRevisitedBlockIndex(dir + "/revisited_small", 4096, 2);
    const bench::RevisitedBlockIndex index = bench::writeRevisitedBlockIndex(dir + "/revisited", 16 * kMiB, kEntries);
    measurements.push_back(revisitedBlock(host, index, small, kEntries));
  }
  if (options.wants("small_call")) {
    for (Measurement& m : smallCalls(host, tiny)) measurements.push_back(std::move(m));
  }

  // Set in one place once the list is complete. The 20 MB model is measured cold and the 1 MB one
  // as repeated calls; an input of exactly 16 MiB counts as cold.
  for (Measurement& m : measurements) m.coldEachCall = m.inputBytes >= kColdBytes;

  // This pass has to come before registration, as registerSide copies the peaks into its closures.
  if (options.peak) {
    std::fprintf(stderr, "measuring peak memory...\n");
    for (Measurement& m : measurements) {
      // Without an input size there is nothing to relate a peak to, and the small calls have no
      // warm call to pass on.
      if (m.inputBytes == 0) continue;
      m.modulePeak = bench::peakMemory(m.warmModule, m.module);
      if (m.floor) m.floorPeak = bench::peakMemory(m.warmFloor, m.floor);
    }
  }

  // From here on the list must not change, because the registered closures point into it. Sides
  // without a function are skipped, since calling an empty std::function throws.
  for (const Measurement& m : measurements) {
    registerSide(m, "module", m.module, m.modulePeak, options.repetitions);
    if (m.floor) registerSide(m, "floor", m.floor, m.floorPeak, options.repetitions);
    // The second floor has no peak of its own; the 0 keeps the counter out of its output.
    if (m.secondFloor) registerSide(m, "second_floor", m.secondFloor, 0, options.repetitions);
  }
  // Colour is used only when stdout is a terminal, so that redirected output has no escape codes
  // in it.
  bench::MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The summary reads what the reporter gathered, so it can only follow the run.
  bench::printSummary(measurements, reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Passes on 0 for success or --help and 2 for unknown flags. Exceptions from parsing or
    // preparation become 1, and catching them here means that the stack is unwound and the scratch
    // folder's destructor runs.
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelgrin-bench: %s\n", e.what());
    return 1;
  }
}

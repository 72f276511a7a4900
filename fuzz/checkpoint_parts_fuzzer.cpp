// The "checkpoint" road on a valid index whose parts are fuzzed: the object
// graph's bytes, the header and the entry values, and the tensors' bytes in
// the shard (the split input of checkpoint_plans.h). Each input becomes a
// whole checkpoint written with the fixture writer. The mutator changes one
// part at a time, so that the others stay well formed and the reader gets
// past them. The graph's bytes are also read by the reader's graph walk and
// by protobuf's parse of the whole graph, which must agree.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "checkpoint/graph_variables.h"
#include "fuzz/checkpoint_plans.h"
#include "fuzz/fuzz_support.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/protobuf/trackable_object_graph.pb.h"

using pelgrin_fuzz::checkpointIndexPath;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Removes the previous input's files: shard names depend on the header, and
// a stale shard must not answer for this input.
void clearWorkFolder() {
  const std::filesystem::path folder = std::filesystem::path(checkpointIndexPath()).parent_path();
  for (const auto& file : std::filesystem::directory_iterator(folder)) std::filesystem::remove(file.path());
}

// Whether the walk accepts the graph exactly when protobuf's whole parse does,
// and finds the same variables.
void compareGraphWalk(const std::string& graph) {
  if (graph.size() > static_cast<std::size_t>(INT_MAX)) return;
  const int size = static_cast<int>(graph.size());
  tensorflow::TrackableObjectGraph whole;
  const bool parsed = whole.ParseFromArray(graph.data(), size);
  GraphVariables walked;
  if (walked.read(graph.data(), size) != parsed) {
    pelgrin_fuzz::finding(std::string("the graph walk ") + (parsed ? "refused" : "accepted") +
                          " a graph that protobuf " + (parsed ? "parses" : "refuses"));
  }
  if (!parsed) return;
  if (walked.nodeCount() != whole.nodes_size()) pelgrin_fuzz::finding("the graph walk counted other nodes");
  for (int n = 0; n < whole.nodes_size(); ++n) {
    const auto& node = whole.nodes(n);
    const bool variable = node.attributes_size() == 1 && node.attributes(0).name() == "VARIABLE_VALUE";
    const auto key = walked.variableKey(n);
    if (variable != key.has_value() || (variable && *key != node.attributes(0).checkpoint_key())) {
      pelgrin_fuzz::finding("the graph walk found another variable at node " + std::to_string(n));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelgrin_fuzz::host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = pelgrin_fuzz::splitParts(data, size);
  if (const std::optional<std::string> graph = pelgrin_fuzz::serializedGraphOf(parts)) compareGraphWalk(*graph);
  const pelgrin_fuzz::SplitCheckpoint checkpoint = pelgrin_fuzz::checkpointFromParts(parts);
  clearWorkFolder();
  checkpoint.writer.write(checkpointIndexPath());
  pelgrin_fuzz::checkedCall({pelgrin_host::charArray("checkpoint"), pelgrin_host::charArray(checkpointIndexPath()),
                             pelgrin_host::doubleArray({static_cast<double>(checkpoint.node)})},
                            2);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  std::vector<std::string> parts = pelgrin_fuzz::splitParts(data, size);
  // One time in eight, or when there is no structure yet, the whole input:
  // that adds and drops parts and crosses inputs over.
  const std::size_t pick = random() % parts.size();
  const std::size_t fixedBytes = size - parts[pick].size();
  if (random() % 8 == 0 || parts.size() < 2 || fixedBytes >= maxSize) return LLVMFuzzerMutate(data, size, maxSize);

  std::string& part = parts[pick];
  const std::size_t room = maxSize - fixedBytes;
  const std::size_t partSize = part.size();
  part.resize(room);
  part.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(part.data()), partSize, room));
  const std::string joined = pelgrin_fuzz::joinParts(parts);
  if (joined.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, joined.data(), joined.size());
  return joined.size();
}

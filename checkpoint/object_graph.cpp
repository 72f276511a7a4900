// The checkpoint's object graph and the query for one node's variable.
#include <climits>
#include <stdexcept>

#include <google/protobuf/io/coded_stream.h>

#include "checkpoint/checkpoint_reader.h"

namespace {

const char kObjectGraphKey[] = "_CHECKPOINTABLE_OBJECT_GRAPH";
// Bytes of the length prefix's checksum, skipped unverified.
constexpr std::uint64_t kChecksumBytes = 4;

[[noreturn]] void throwMalformedGraph() { throw std::runtime_error("An unexpected message was found."); }

}  // namespace

void CheckpointReader::readObjectGraph(GraphVariables& graph) {
  tensorflow::BundleEntryProto entry;
  lookupEntry(kObjectGraphKey, entry);
  const ByteBuffer bytes = readEntryBytes(entry);
  const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data());

  // The prefix lies in the first bytes, so a view of at most INT_MAX bytes
  // (the coded stream's limit) suffices; bounds below use the full size.
  const int viewSize = bytes.size() > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size());
  google::protobuf::io::CodedInputStream input(start, viewSize);
  std::uint64_t length = 0;
  if (!input.ReadVarint64(&length)) throwMalformedGraph();
  const auto varintBytes = static_cast<std::uint64_t>(input.CurrentPosition());

  // Testing the length first keeps the sum below from overflowing.
  if (length > static_cast<std::uint64_t>(INT_MAX) || varintBytes + kChecksumBytes + length > bytes.size()) {
    throwMalformedGraph();
  }
  const char* serialized = bytes.data() + varintBytes + kChecksumBytes;
  if (!graph.read(serialized, static_cast<int>(length))) throwMalformedGraph();
}

bool CheckpointReader::readVariable(std::int32_t node, VariableData& variable) {
  // A node that is no variable, or a number that names no node, has no key.
  const std::optional<std::string_view> key = objectGraph.variableKey(node);
  if (!key) return false;
  readTensor(std::string(*key), variable);
  return true;
}

/*
 * Builds the checkpoints that the fuzz targets use: a fixed reference with both readable and
 * deliberately broken tensors, and others assembled from the parts of a split input.
 * checkpointFromParts() and serializedGraphOf() read the same parts and control flags, so a change
 * to how the graph part is interpreted in one must be matched in the other.
 */
#include "fuzz/checkpoint_plans.h"

#include "tensorflow/core/framework/types.pb.h"

namespace pelgrin_fuzz {
namespace {

// Positions of the parts in a split input. From kFirstTensor on they come in pairs, entry edit
// then tensor bytes, so tensor 1 uses parts 6 and 7.
enum PartIndex : std::size_t { kControl, kGraph, kHeader, kGraphEntry, kFirstTensor };

// A node with one attribute that saves `key` under `name`.
void addAttributeNode(fixtures::BundleWriter& writer, const std::string& name, const std::string& key) {
  auto* attribute = writer.graph().add_nodes()->add_attributes();
  attribute->set_name(name);
  attribute->set_full_name(key);
  attribute->set_checkpoint_key(key);
}

}  // namespace

const char kPartSeparator[] = "\n--part--\n";

fixtures::BundleWriter referenceCheckpoint() {
  fixtures::BundleWriter writer;
  writer.header().set_num_shards(2);

  // Node 0: the root, which saves nothing and names its children.
  auto* root = writer.graph().add_nodes();
  for (int child = 1; child <= 3; ++child) {
    auto* reference = root->add_children();
    reference->set_node_id(child);
    reference->set_local_name("child" + std::to_string(child));
  }
  auto* slot = root->add_slot_variables();
  slot->set_original_variable_node_id(2);
  slot->set_slot_name("m");
  slot->set_slot_variable_node_id(3);

  writer.addVariable("scalar", tensorflow::DT_FLOAT, {}, fixtures::bytesOf<float>({1.5f}));
  writer.addVariable("matrix", tensorflow::DT_DOUBLE, {2, 3}, fixtures::bytesOf<double>({1, 2, 3, 4, 5, 6}));
  std::vector<float> cube(24);
  for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<float>(i);
  writer.addVariable("cube", tensorflow::DT_FLOAT, {2, 3, 4}, fixtures::bytesOf(cube));
  writer.addVariable("vector", tensorflow::DT_FLOAT, {5}, fixtures::bytesOf<float>({1, 2, 3, 4, 5}));
  writer.addVariable("empty", tensorflow::DT_DOUBLE, {0, 3}, "");
  writer.addVariable("counts", tensorflow::DT_INT32, {2}, fixtures::bytesOf<std::int32_t>({7, 8}));
  // Shape {4} of floats calls for 16 bytes, but only 8 are given.
  writer.addVariable("short", tensorflow::DT_FLOAT, {4}, fixtures::bytesOf<float>({1, 2}));
  writer.addVariable("elsewhere", tensorflow::DT_FLOAT, {1}, fixtures::bytesOf<float>({9}), 1);
  // Shard 1 is within the header's count of two, so a read from it passes the range check and then
  // fails to open the file.
  writer.omitShardFile(1);

  // The last three nodes each miss being a usable variable in one way: two attributes instead of
  // one, a name that differs in its last letter, and a key that nothing above adds.
  auto* pair = writer.graph().add_nodes();
  for (int i = 0; i < 2; ++i) {
    auto* attribute = pair->add_attributes();
    attribute->set_name(fixtures::kVariableValue);
    attribute->set_checkpoint_key("scalar");
  }
  addAttributeNode(writer, "VARIABLE_VALUe", "scalar");
  addAttributeNode(writer, fixtures::kVariableValue, "no such key");
  return writer;
}

std::int32_t referenceNodeCount() {
  // Built once, on the first call, because a fuzz target may ask for the count on each input.
  static const std::int32_t count = referenceCheckpoint().graph().nodes_size();
  return count;
}

std::string tensorKey(std::size_t i) { return "t" + std::to_string(i); }

std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator = kPartSeparator;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = input.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    parts.push_back(input.substr(start, at - start));
  }
  // The tail is added even when empty, so the result has at least one part; the custom mutator
  // takes a remainder by parts.size() and relies on that.
  parts.push_back(input.substr(start));
  return parts;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) joined += kPartSeparator;
    joined += parts[i];
  }
  return joined;
}

SplitCheckpoint checkpointFromParts(const std::vector<std::string>& parts) {
  // A part beyond the end reads as empty, so an input of any length still yields a checkpoint.
  auto part = [&parts](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  SplitCheckpoint checkpoint;
  fixtures::BundleWriter& writer = checkpoint.writer;

  const std::string control = part(kControl);
  checkpoint.node = control.empty() ? 0 : static_cast<unsigned char>(control[0]);
  const unsigned char flags = control.size() < 2 ? 0 : static_cast<unsigned char>(control[1]);
  writer.setGraphPayload((flags & kRawGraph) != 0 ? part(kGraph) : fixtures::BundleWriter::stringTensor(part(kGraph)));
  writer.useSnappy((flags & kSnappyIndex) != 0);

  const std::string header = part(kHeader);
  if (!writer.header().MergeFromString(header)) writer.putRaw("", header);

  const std::string graphEntry = part(kGraphEntry);
  // Parsed into a temporary first, to choose between merging the edit and storing bytes that do
  // not parse as they are. The lambda holds its own copy, which stays valid if the writer calls it
  // after this function returns.
  if (tensorflow::BundleEntryProto().ParseFromString(graphEntry)) {
    writer.editGraphEntry([graphEntry](tensorflow::BundleEntryProto& entry) { entry.MergeFromString(graphEntry); });
  } else {
    writer.putRaw(fixtures::kObjectGraphKey, graphEntry);
  }

  // A final edit without its bytes still makes a tensor: seven parts give tensor 0 from parts 4
  // and 5, and tensor 1 from part 6 with empty bytes.
  for (std::size_t i = 0; i < kMaxTensors && kFirstTensor + 2 * i < parts.size(); ++i) {
    const std::string key = tensorKey(i);
    const std::string edit = part(kFirstTensor + 2 * i);
    tensorflow::BundleEntryProto& entry = writer.addTensor(key, 0, {}, part(kFirstTensor + 2 * i + 1));
    if (!entry.MergeFromString(edit)) writer.putRaw(key, edit);
  }
  return checkpoint;
}

std::optional<std::string> serializedGraphOf(const std::vector<std::string>& parts) {
  if (parts.size() <= kGraph) return std::string();
  const std::string& graph = parts[kGraph];
  const bool raw = parts[kControl].size() >= 2 && (static_cast<unsigned char>(parts[kControl][1]) & kRawGraph) != 0;
  if (!raw) return graph;
  std::uint64_t length = 0;
  std::size_t at = 0;
  // Decodes a varint length, seven bits per byte with the lowest first: 0x96 0x01 gives 22 + 128 =
  // 150. Ten bytes without a final one give no graph.
  for (int shift = 0; at < graph.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(graph[at++]);
    length |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      // Testing for the four skipped bytes first keeps the second subtraction from wrapping, and
      // comparing `length` with the remainder avoids a sum that a huge length could overflow. With
      // 10 bytes and at = 1, up to 5 are accepted.
      if (graph.size() - at < 4 || length > graph.size() - at - 4) return std::nullopt;
      return graph.substr(at + 4, static_cast<std::size_t>(length));
    }
  }
  return std::nullopt;
}

}  // namespace pelgrin_fuzz

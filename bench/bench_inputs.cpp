/*
 * Builds input files out of fixed patterns, with no random values. A SavedModel is put together in
 * memory from TensorFlow's message classes, filled with constants, layer nodes and library
 * functions until it is large enough, and then streamed to disk. The checkpoint writers fill a
 * BundleWriter with tensors and an object graph, note where the variable's bytes lie, and call
 * write() near the end. They hand those places back, so that a caller can go straight to the same
 * bytes. The block index is left to the fixture's own table writer.
 */
#include "bench/bench_inputs.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fixtures/bundle_writer.h"
#include "fixtures/raw_table.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"

namespace bench {
namespace {

using tensorflow::AttrValue;
using tensorflow::NodeDef;

void setShape(tensorflow::TensorShapeProto* shape, const std::vector<std::int64_t>& dims) {
  for (const std::int64_t d : dims) shape->add_dim()->set_size(d);
}

// Bytes of `count` floats of a simple pattern.
std::string floatBytes(std::size_t count, float scale) {
  std::vector<float> values(count);
  // The pattern restarts after 1021 elements. With a scale of 0.25 it climbs from -0.5 at i = 0 to
  // 254.5 at i = 1020, and i = 1021 is -0.5 again.
  for (std::size_t i = 0; i < count; ++i) values[i] = scale * static_cast<float>(i % 1021) - 0.5f;
  return fixtures::bytesOf(values);
}

// One node of an ordinary layer; `i` picks the kind and names it.
void fillLayerNode(NodeDef* node, const std::string& scope, int i) {
  auto& attr = *node->mutable_attr();
  attr["T"].set_type(tensorflow::DT_FLOAT);
  AttrValue& shapes = attr["_output_shapes"];
  setShape(shapes.mutable_list()->add_shape(), {-1, 28, 28, 32});
  const std::string name = scope + "/op_" + std::to_string(i);
  node->set_name(name);
  // Chains each node to the one before it: op_5 reads op_4. Node 0 has no predecessor and names
  // itself. The kinds below that take other inputs clear this one first.
  node->add_input(scope + "/op_" + std::to_string(i > 0 ? i - 1 : 0));
  // The kinds take turns, so the 64 nodes of a graph round hold 16 of each and the 24 nodes of a
  // library function hold 6 of each.
  switch (i % 4) {
    case 0: {
      node->set_op("Conv2D");
      node->add_input(scope + "/Conv2D/ReadVariableOp");
      attr["padding"].set_s("SAME");
      attr["data_format"].set_s("NHWC");
      for (int k = 0; k < 4; ++k) attr["strides"].mutable_list()->add_i(1);
      for (int k = 0; k < 4; ++k) attr["dilations"].mutable_list()->add_i(1);
      attr["use_cudnn_on_gpu"].set_b(true);
      // Touching the list without adding to it selects the list field of the attribute, so it is
      // stored as an empty list and not as an attribute without a value.
      attr["explicit_paddings"].mutable_list();
      break;
    }
    case 1:
      node->set_op("BiasAdd");
      node->add_input(scope + "/BiasAdd/ReadVariableOp");
      attr["data_format"].set_s("NHWC");
      break;
    case 2:
      node->set_op("ReadVariableOp");
      // Drops the chained input, so that the kernel is the node's single input.
      node->clear_input();
      node->add_input(scope + "/kernel");
      attr["dtype"].set_type(tensorflow::DT_FLOAT);
      break;
    default: {
      // A small constant that keeps its values as a list, not as bytes.
      node->set_op("Const");
      // A constant takes no inputs, so the chained one has to go.
      node->clear_input();
      attr["dtype"].set_type(tensorflow::DT_FLOAT);
      tensorflow::TensorProto* value = attr["value"].mutable_tensor();
      value->set_dtype(tensorflow::DT_FLOAT);
      setShape(value->mutable_tensor_shape(), {16});
      // Multiples of 0.125 are exact in binary. Node 3 gets 0.375 for k = 0 up to 2.25 for k = 15;
      // the i % 7 term shifts the list from node to node.
      for (int k = 0; k < 16; ++k) value->add_float_val(0.125f * static_cast<float>(k + i % 7));
      break;
    }
  }
}

// A large constant: its values as raw bytes.
void fillConstantNode(NodeDef* node, int i, std::size_t bytes) {
  node->set_name("model/embedding_" + std::to_string(i) + "/Const");
  node->set_op("Const");
  auto& attr = *node->mutable_attr();
  attr["dtype"].set_type(tensorflow::DT_FLOAT);
  tensorflow::TensorProto* value = attr["value"].mutable_tensor();
  value->set_dtype(tensorflow::DT_FLOAT);
  // The tensor has rows of 64 floats, so `bytes` must be at least 256 to give one row. A full
  // chunk of 256 KiB is 65536 floats, which makes a shape of 1024 x 64.
  const std::size_t count = bytes / sizeof(float);
  setShape(value->mutable_tensor_shape(), {static_cast<std::int64_t>(count / 64), 64});
  // Rounding down to whole rows keeps the content as long as the shape says: 1000 bytes are 250
  // floats, of which 3 rows or 192 floats are written. The scale grows with i, so the constants
  // differ from one another.
  value->set_tensor_content(floatBytes(count / 64 * 64, 0.001f * static_cast<float>(i + 1)));
}

// A function of the library with `nodes` nodes of its own.
void fillFunction(tensorflow::FunctionDef* function, int i, int nodes) {
  tensorflow::OpDef* signature = function->mutable_signature();
  const std::string name = "__inference_call_" + std::to_string(i);
  signature->set_name(name);
  for (int k = 0; k < 3; ++k) {
    tensorflow::OpDef::ArgDef* arg = signature->add_input_arg();
    arg->set_name("input_" + std::to_string(k));
    arg->set_type(tensorflow::DT_FLOAT);
  }
  tensorflow::OpDef::ArgDef* out = signature->add_output_arg();
  // The same name is the key in the function's `ret` map below, which ties this output to the node
  // that produces it.
  out->set_name("identity");
  out->set_type(tensorflow::DT_FLOAT);
  signature->set_is_stateful(true);
  auto& attr = *function->mutable_attr();
  attr["_input_shapes"].mutable_list()->add_shape()->set_unknown_rank(true);
  attr["_noinline"].set_b(true);
  // The returned value comes from the last node added here, op_23 for 24 nodes, so `nodes` must be
  // at least 1 for that name to exist.
  for (int k = 0; k < nodes; ++k) fillLayerNode(function->add_node_def(), name + "/dense", k);
  (*function->mutable_ret())["identity"] = name + "/dense/op_" + std::to_string(nodes - 1) + ":output:0";
}

void writeMessage(const google::protobuf::Message& message, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !message.SerializeToOstream(&out)) throw std::runtime_error("cannot write " + path);
  // Closing flushes what the stream still buffers. A full disk may show up only at this point,
  // which is why the stream is tested once more afterwards.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::uint64_t writeSavedModel(const std::string& path, std::uint64_t targetBytes) {
  tensorflow::SavedModel model;
  model.set_saved_model_schema_version(1);
  tensorflow::MetaGraphDef* meta = model.add_meta_graphs();
  tensorflow::MetaGraphDef::MetaInfoDef* info = meta->mutable_meta_info_def();
  info->add_tags("serve");
  info->set_tensorflow_version("2.3.0");
  info->set_tensorflow_git_version("v2.3.0-rc2-23-gb36436b087");
  tensorflow::SignatureDef& signature = (*meta->mutable_signature_def())["serving_default"];
  signature.set_method_name("tensorflow/serving/predict");
  tensorflow::TensorInfo& input = (*signature.mutable_inputs())["input_1"];
  input.set_name("serving_default_input_1:0");
  input.set_dtype(tensorflow::DT_FLOAT);
  setShape(input.mutable_tensor_shape(), {-1, 28, 28, 1});
  tensorflow::TensorInfo& output = (*signature.mutable_outputs())["dense"];
  output.set_name("StatefulPartitionedCall:0");
  output.set_dtype(tensorflow::DT_FLOAT);
  setShape(output.mutable_tensor_shape(), {-1, 10});

  tensorflow::GraphDef* graph = meta->mutable_graph_def();
  graph->mutable_versions()->set_producer(440);
  graph->mutable_versions()->set_min_consumer(12);

  // Two thirds of the bytes in large constants of at most 256 KiB each. The
  // JSON printer holds a tree of about 180 bytes for every byte of the
  // other third (nodes and functions), so the share is kept to what a large
  // model has, and the 100 MB file's print to a few gigabytes.
  constexpr std::size_t kChunk = 256 * 1024;
  // For a target of 1 MiB this is 699050 bytes, which the loop splits into two full chunks and one
  // of 174762 bytes.
  std::uint64_t constantBytes = targetBytes * 2 / 3;
  for (int i = 0; constantBytes > 0; ++i) {
    const std::size_t bytes = constantBytes < kChunk ? static_cast<std::size_t>(constantBytes) : kChunk;
    // A short last chunk is raised to 256 bytes, because fillConstantNode would otherwise make a
    // tensor with no rows.
    fillConstantNode(graph->add_node(), i, bytes < 256 ? 256 : bytes);
    // Subtracts the share taken and not the raised size. The share never exceeds what is left, so
    // the unsigned count reaches zero without wrapping.
    constantBytes -= bytes;
  }
  // The rest in graph nodes and library functions, added in rounds until the
  // message reaches the target. Rounds are alike, so the size of the first
  // tells how many more are needed without measuring the message each time.
  int round = 0;
  // `round` goes into the scope and the function numbers, so names stay unique across rounds:
  // round 3 adds functions 6 and 7.
  auto addRound = [&] {
    const std::string scope = "model/conv_" + std::to_string(round);
    for (int k = 0; k < 64; ++k) fillLayerNode(graph->add_node(), scope, k);
    for (int f = 0; f < 2; ++f) fillFunction(graph->mutable_library()->add_function(), round * 2 + f, 24);
    ++round;
  };
  // Measured with the constants already in place, so the difference after one round is the cost of
  // that round alone. This first round is added whatever the target is, so a very small target is
  // exceeded.
  const std::uint64_t before = model.ByteSizeLong();
  addRound();
  const std::uint64_t perRound = model.ByteSizeLong() - before;
  const std::uint64_t size = before + perRound;
  // The division rounds down, and the loop after it closes the gap. With a target of 1000000, a
  // size of 700000 and 40000 a round, 7 rounds are added here and the last one or so below. The
  // test on `size` keeps the unsigned subtraction from wrapping.
  for (std::uint64_t more = size < targetBytes ? (targetBytes - size) / perRound : 0; more > 0; --more) addRound();
  while (model.ByteSizeLong() < targetBytes) addRound();
  writeMessage(model, path);
  return std::filesystem::file_size(path);
}

CheckpointVariable writeVariableCheckpoint(const std::string& folder, std::int32_t dtype,
                                           const std::vector<std::int64_t>& shape) {
  std::filesystem::create_directories(folder);
  // Starting from 1 makes an empty shape a scalar with one element.
  std::size_t count = 1;
  for (const std::int64_t d : shape) count *= static_cast<std::size_t>(d);

  fixtures::BundleWriter writer;
  tensorflow::TrackableObjectGraph& graph = writer.graph();
  // A node's number is its position in the list, so the order of these calls decides the ids used
  // for the child references further down.
  graph.add_nodes();  // 0: the root
  graph.add_nodes();  // 1: a layer
  const std::string key = "layer_with_weights-0/kernel/.ATTRIBUTES/VARIABLE_VALUE";
  std::int32_t node = 0;
  // Every other dtype takes the float branch, so the bytes match the declared type for DT_FLOAT
  // and DT_DOUBLE alone.
  if (dtype == tensorflow::DT_DOUBLE) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.25 * static_cast<double>(i);
    node = writer.addVariable(key, dtype, shape, fixtures::bytesOf(values));
  } else {
    node = writer.addVariable(key, dtype, shape, floatBytes(count, 0.25f));
  }
  auto* layer = graph.mutable_nodes(0)->add_children();
  layer->set_node_id(1);
  layer->set_local_name("layer_with_weights-0");
  auto* kernel = graph.mutable_nodes(1)->add_children();
  kernel->set_node_id(node);
  kernel->set_local_name("kernel");

  CheckpointVariable variable;
  variable.indexPath = folder + "/variables.index";
  variable.shardPath = fixtures::BundleWriter::shardFileName(variable.indexPath, 0, 1);
  variable.node = node;
  variable.dtype = dtype;
  variable.shape = shape;
  // The entry is known as soon as the variable has been added; the file itself is written two
  // statements later.
  variable.offset = static_cast<std::uint64_t>(writer.entry(key).offset());
  variable.size = static_cast<std::uint64_t>(writer.entry(key).size());
  writer.write(variable.indexPath);
  return variable;
}

LargeGraphCheckpoint writeLargeGraphCheckpoint(const std::string& folder, std::int32_t nodes) {
  std::filesystem::create_directories(folder);
  fixtures::BundleWriter writer;
  tensorflow::TrackableObjectGraph& graph = writer.graph();
  graph.add_nodes();  // 0: the root
  const std::string scalar = fixtures::bytesOf(std::vector<float>{1.5f});
  std::string lastKey;
  std::int32_t lastNode = 0;
  // A layer takes four nodes: its own, kernel, bias and the slot variable. For 5 nodes that is the
  // root and one layer; for 100000 it is 24999 layers, or 99997 nodes, and the loop after this one
  // adds 3 empty nodes. Below 5 no layer fits and lastKey stays empty, so there would be no
  // variable to report.
  for (int layer = 0; graph.nodes_size() + 4 <= nodes; ++layer) {
    const std::string name = "layer_with_weights-" + std::to_string(layer);
    const std::int32_t layerNode = graph.nodes_size();
    graph.add_nodes();
    auto* child = graph.mutable_nodes(0)->add_children();
    child->set_node_id(layerNode);
    child->set_local_name(name);
    for (const char* part : {"kernel", "bias"}) {
      const std::string key = name + "/" + part + "/.ATTRIBUTES/VARIABLE_VALUE";
      const std::int32_t node = writer.addVariable(key, tensorflow::DT_FLOAT, {}, scalar);
      auto* ref = graph.mutable_nodes(layerNode)->add_children();
      ref->set_node_id(node);
      ref->set_local_name(part);
      lastKey = key;
      lastNode = node;
    }
    // The optimizer's slot for the kernel, a variable of its own.
    const std::string slotKey = name + "/kernel/.OPTIMIZER_SLOT/optimizer/m/.ATTRIBUTES/VARIABLE_VALUE";
    const std::int32_t slotNode = writer.addVariable(slotKey, tensorflow::DT_FLOAT, {}, scalar);
    auto* slot = graph.mutable_nodes(0)->add_slot_variables();
    // The kernel is added right after its layer node, so its number is one higher. Adding the bias
    // first would make the slot point at the wrong variable.
    slot->set_original_variable_node_id(layerNode + 1);
    slot->set_slot_name("m");
    slot->set_slot_variable_node_id(slotNode);
  }
  while (graph.nodes_size() < nodes) graph.add_nodes();

  LargeGraphCheckpoint checkpoint;
  CheckpointVariable& variable = checkpoint.variable;
  variable.indexPath = folder + "/ckpt.index";
  variable.shardPath = fixtures::BundleWriter::shardFileName(variable.indexPath, 0, 1);
  // This is the bias of the last layer, the last one the inner loop saw. For 5 nodes it is node 3,
  // with the slot variable behind it as node 4. The shape stays empty, as it is a scalar.
  variable.node = lastNode;
  variable.dtype = tensorflow::DT_FLOAT;
  variable.offset = static_cast<std::uint64_t>(writer.entry(lastKey).offset());
  variable.size = static_cast<std::uint64_t>(writer.entry(lastKey).size());
  checkpoint.nodes = graph.nodes_size();
  // Taken once the graph is complete, since any node added later would change the size and the
  // offset derived from it.
  checkpoint.graphSize = graph.ByteSizeLong();
  // The prefix is the graph's length as a varint and four more bytes. A graph of 300 bytes needs a
  // varint of 2, so its prefix is 6 and its entry 306 bytes.
  const std::uint64_t prefix = fixtures::varint(checkpoint.graphSize).size() + 4;
  checkpoint.entrySize = prefix + checkpoint.graphSize;
  // The shard must be on disk before its length can be read. The graph ends the shard, so it
  // starts at that length minus graphSize.
  writer.write(variable.indexPath);
  // write() appends the graph's entry to shard 0 after every tensor.
  checkpoint.graphOffset = std::filesystem::file_size(variable.shardPath) - checkpoint.graphSize;
  return checkpoint;
}

LargeGraphCheckpoint writeEmptyNodesCheckpoint(const std::string& folder, std::int32_t nodes) {
  std::filesystem::create_directories(folder);
  fixtures::BundleWriter writer;
  const std::string key = "last/.ATTRIBUTES/VARIABLE_VALUE";
  writer.addTensor(key, tensorflow::DT_FLOAT, {}, fixtures::bytesOf(std::vector<float>{1.5f}));
  // Serialized by hand: a message of millions of nodes is what the road
  // must not need.
  tensorflow::TrackableObjectGraph last;
  // This node is the one that carries the variable. It is serialized separately and put behind the
  // empty ones.
  auto* attribute = last.add_nodes()->add_attributes();
  attribute->set_name(fixtures::kVariableValue);
  attribute->set_checkpoint_key(key);
  std::string graph;
  graph.reserve(2 * static_cast<std::size_t>(nodes) + 64);
  // Each pair is a protobuf field tag followed by a length of zero, an empty entry of the node
  // list. The explicit count of 2 is needed because the second byte is a NUL, where a C string
  // would end.
  for (std::int32_t i = 1; i < nodes; ++i) graph.append("\x0a\x00", 2);
  // Joined protobuf messages parse as one, with their repeated fields appended in order. For nodes
  // = 3 the loop gives nodes 0 and 1, and this adds node 2, hence `nodes - 1` below.
  graph += last.SerializeAsString();
  writer.setGraphPayload(fixtures::BundleWriter::stringTensor(graph));

  LargeGraphCheckpoint checkpoint;
  CheckpointVariable& variable = checkpoint.variable;
  variable.indexPath = folder + "/ckpt.index";
  variable.shardPath = fixtures::BundleWriter::shardFileName(variable.indexPath, 0, 1);
  variable.node = nodes - 1;
  variable.dtype = tensorflow::DT_FLOAT;
  variable.offset = static_cast<std::uint64_t>(writer.entry(key).offset());
  variable.size = static_cast<std::uint64_t>(writer.entry(key).size());
  checkpoint.nodes = nodes;
  checkpoint.graphSize = graph.size();
  checkpoint.entrySize = fixtures::BundleWriter::stringTensor(graph).size();
  writer.write(variable.indexPath);
  // write() appends the graph's entry to shard 0 after every tensor.
  checkpoint.graphOffset = std::filesystem::file_size(variable.shardPath) - checkpoint.graphSize;
  return checkpoint;
}

RevisitedBlockIndex writeRevisitedBlockIndex(const std::string& folder, std::uint64_t zeros, std::size_t entries) {
  std::filesystem::create_directories(folder);
  RevisitedBlockIndex index;
  index.path = folder + "/revisited.index";
  index.zeros = zeros;
  // The block is built here a second time just to learn its stored size; the trailer is part of
  // what storedBlock returns and is taken off.
  index.blockBytes = fixtures::storedBlock(std::string(zeros, '\0'), true).size() - fixtures::kBlockTrailerBytes;
  index.length = fixtures::writeRevisitedBlockTable(index.path, zeros, entries);
  return index;
}

}  // namespace bench

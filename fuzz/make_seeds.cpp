// make_seeds OUT [TF_MODELS]: writes the seed corpus of every fuzz target,
// one folder per target under OUT (saved_model, checkpoint_index,
// checkpoint_parts, checkpoint_node), from the fixture writer and the
// TensorFlow message classes: small valid files, each reaching a different
// part of its road. With TF_MODELS, the saved_model folder also gets a link
// to every SavedModel listed in its saved_models.tsv (read in place).
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/field_mask.pb.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include "fixtures/file_bytes.h"
#include "fixtures/raw_table.h"
#include "fixtures/saved_model_files.h"
#include "fuzz/checkpoint_plans.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tensorflow/core/framework/variable.pb.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"

namespace fs = std::filesystem;
using fixtures::BundleWriter;

namespace {

// Creates the folder on demand, so the first seed of a target needs no setup and later calls find
// it in place. Only `folder` is created, so `name` has to be a plain file name without a slash.
void writeSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  fixtures::writeFile((folder / name).string(), bytes);
}

// ---- saved_model: small SavedModels, one per family of fields.

tensorflow::SavedModel graphModel() {
  // The graph computes y = MatMul(x, w) from a placeholder x and a constant w, and the signature's
  // x:0 and y:0 refer to those nodes. Between them the nodes' attributes hold a type, a shape, a
  // tensor, a list and a function. These are members of one oneof in AttrValue, so each needs an
  // attribute of its own.
  tensorflow::SavedModel model;
  model.set_saved_model_schema_version(1);
  tensorflow::MetaGraphDef* meta = model.add_meta_graphs();
  auto* info = meta->mutable_meta_info_def();
  info->add_tags("serve");
  info->set_meta_graph_version("v1");
  info->set_tensorflow_version("2.3.0");
  (*info->mutable_function_aliases())["f"] = "g";
  auto* op = info->mutable_stripped_op_list()->add_op();
  op->set_name("MatMul");
  op->add_input_arg()->set_name("a");
  op->add_output_arg()->set_name("product");
  op->add_attr()->set_name("T");

  tensorflow::GraphDef* graph = meta->mutable_graph_def();
  graph->mutable_versions()->set_producer(440);
  tensorflow::NodeDef* input = graph->add_node();
  input->set_name("x");
  input->set_op("Placeholder");
  (*input->mutable_attr())["dtype"].set_type(tensorflow::DT_FLOAT);
  (*input->mutable_attr())["shape"].mutable_shape()->add_dim()->set_size(-1);
  // This pointer is used again after another node has been added. That works because a repeated
  // message field allocates each element separately, so growing the field does not move the
  // earlier ones.
  tensorflow::NodeDef* constant = graph->add_node();
  constant->set_name("w");
  constant->set_op("Const");
  tensorflow::TensorProto* value = (*constant->mutable_attr())["value"].mutable_tensor();
  value->set_dtype(tensorflow::DT_FLOAT);
  value->mutable_tensor_shape()->add_dim()->set_size(2);
  value->add_float_val(0.5f);
  value->add_float_val(-2.0f);
  // The tensor fills tensor_content as well as float_val, so one message reaches both fields. The
  // length is passed because the literal starts with a zero byte, at which a plain C string would
  // end.
  value->set_tensor_content(std::string("\x00\x00\x80\x3f", 4));
  auto& list = *(*constant->mutable_attr())["list"].mutable_list();
  list.add_i(3);
  list.add_s("text");
  list.add_f(1.25f);
  tensorflow::NodeDef* product = graph->add_node();
  product->set_name("y");
  product->set_op("MatMul");
  product->add_input("x");
  product->add_input("w");
  product->set_device("/cpu:0");
  tensorflow::FunctionDef* function = graph->mutable_library()->add_function();
  function->mutable_signature()->set_name("f");
  (*function->mutable_ret())["out"] = "y:product:0";
  (*(*constant->mutable_attr())["func"].mutable_func()).set_name("f");

  meta->mutable_saver_def()->set_filename_tensor_name("save/Const:0");
  meta->mutable_saver_def()->set_version(tensorflow::SaverDef::V2);
  tensorflow::SignatureDef& signature = (*meta->mutable_signature_def())["serving_default"];
  signature.set_method_name("tensorflow/serving/predict");
  tensorflow::TensorInfo& in = (*signature.mutable_inputs())["x"];
  in.set_name("x:0");
  in.set_dtype(tensorflow::DT_FLOAT);
  // TensorFlow writes a dimension of unknown size as -1, here the batch size, in line with the
  // placeholder's shape attribute.
  in.mutable_tensor_shape()->add_dim()->set_size(-1);
  (*signature.mutable_outputs())["y"].mutable_coo_sparse()->set_values_tensor_name("y:0");
  auto* asset = meta->add_asset_file_def();
  asset->set_filename("vocab.txt");
  asset->mutable_tensor_info()->set_name("asset:0");
  return model;
}

// Fills one collection for each kind of list, since a CollectionDef holds a single kind at a time.
// `knownAnyType` changes only the Any: true packs a VariableDef, whose class is linked into this
// program, and false names a message type that has no class here.
tensorflow::SavedModel collectionsModel(bool knownAnyType) {
  tensorflow::SavedModel model;
  tensorflow::MetaGraphDef* meta = model.add_meta_graphs();
  auto& collections = *meta->mutable_collection_def();
  collections["nodes"].mutable_node_list()->add_value("x:0");
  collections["bytes"].mutable_bytes_list()->add_value(std::string("\x00\xff", 2));
  collections["ints"].mutable_int64_list()->add_value(-7);
  collections["floats"].mutable_float_list()->add_value(2.5f);
  auto* any = collections["variables"].mutable_any_list()->add_value();
  if (knownAnyType) {
    tensorflow::VariableDef variable;
    variable.set_variable_name("w:0");
    variable.set_trainable(true);
    any->PackFrom(variable);
  } else {
    // There is no class to pack from, so the type URL and the value are set by hand. PackFrom
    // would write a URL of the same form, the prefix followed by the full message name.
    any->set_type_url("type.googleapis.com/tensorflow.NotCompiledIn");
    any->set_value("\x08\x01");
  }
  return model;
}

// Builds seven nodes, each of a different kind. Other fields refer to nodes by their position, so
// the order of the add_nodes() calls matters: 0 is the root, 1 the variable, 2 the function, 3 the
// bare concrete function, 4 the constant, 5 the resource and 6 the asset.
tensorflow::SavedModel objectGraphModel() {
  tensorflow::SavedModel model;
  tensorflow::SavedObjectGraph* objects = model.add_meta_graphs()->mutable_object_graph_def();
  tensorflow::SavedObject* root = objects->add_nodes();
  auto* child = root->add_children();
  // Points at the variable, which is the next node added. The bound input of "f1" below uses the
  // same number, and the saveable object's save function is node 2.
  child->set_node_id(1);
  child->set_local_name("kernel");
  root->mutable_user_object()->set_identifier("_generic_user_object");
  root->mutable_user_object()->mutable_version()->set_producer(1);
  (*root->mutable_saveable_objects())["s"].set_save_function(2);
  tensorflow::SavedVariable* variable = objects->add_nodes()->mutable_variable();
  variable->set_dtype(tensorflow::DT_DOUBLE);
  variable->mutable_shape()->add_dim()->set_size(3);
  variable->set_trainable(true);
  variable->set_synchronization(tensorflow::VARIABLE_SYNCHRONIZATION_ON_READ);
  variable->set_aggregation(tensorflow::VARIABLE_AGGREGATION_MEAN);
  variable->set_name("kernel");
  tensorflow::SavedFunction* function = objects->add_nodes()->mutable_function();
  function->add_concrete_functions("f1");
  function->mutable_function_spec()->set_is_method(true);
  objects->add_nodes()->mutable_bare_concrete_function()->set_concrete_function_name("f1");
  objects->add_nodes()->mutable_constant()->set_operation("c");
  objects->add_nodes()->mutable_resource()->set_device("/cpu:0");
  objects->add_nodes()->mutable_asset()->set_asset_file_def_index(0);

  tensorflow::SavedConcreteFunction& concrete = (*objects->mutable_concrete_functions())["f1"];
  concrete.add_bound_inputs(1);
  tensorflow::StructuredValue* signature = concrete.mutable_canonicalized_input_signature();
  // A StructuredValue holds one kind of value at a time, so the tuple gets nine elements, each of
  // another kind. The list kind sits inside the type spec's state, and the dict kind is in the
  // output signature.
  auto* tuple = signature->mutable_tuple_value();
  tuple->add_values()->mutable_none_value();
  tuple->add_values()->set_float64_value(0.25);
  tuple->add_values()->set_int64_value(-3);
  tuple->add_values()->set_bool_value(true);
  tuple->add_values()->set_string_value("s");
  tuple->add_values()->set_tensor_dtype_value(tensorflow::DT_INT32);
  auto* spec = tuple->add_values()->mutable_tensor_spec_value();
  spec->set_name("x");
  spec->set_dtype(tensorflow::DT_FLOAT);
  // Sets an unknown rank explicitly, because a shape with neither dimensions nor this flag means a
  // scalar.
  spec->mutable_shape()->set_unknown_rank(true);
  auto* typeSpec = tuple->add_values()->mutable_type_spec_value();
  typeSpec->set_type_spec_class(tensorflow::TypeSpecProto::VARIABLE_SPEC);
  typeSpec->mutable_type_state()->mutable_list_value()->add_values()->mutable_none_value();
  auto* named = tuple->add_values()->mutable_named_tuple_value();
  named->set_name("pair");
  // The pair gets a key but no value, so its value message stays absent.
  named->add_values()->set_key("k");
  (*concrete.mutable_output_signature()->mutable_dict_value()->mutable_fields())["out"].set_string_value("y");
  return model;
}

// A collection of Any values of the well-known types and of proto2 messages.
tensorflow::SavedModel wellKnownAnyModel() {
  tensorflow::SavedModel model;
  auto* list = (*model.add_meta_graphs()->mutable_collection_def())["any"].mutable_any_list();
  google::protobuf::Duration duration;
  // A Duration's seconds and nanos must not have opposite signs, so both are negative: -3 s and
  // -5000 ns make -3.000005 s. The timestamp below adds 120000000 ns, which is 0.12 s.
  duration.set_seconds(-3);
  duration.set_nanos(-5000);
  list->add_value()->PackFrom(duration);
  google::protobuf::Timestamp time;
  time.set_seconds(1600000000);
  time.set_nanos(120000000);
  list->add_value()->PackFrom(time);
  google::protobuf::Struct object;
  (*object.mutable_fields())["n"].set_number_value(0.5);
  (*object.mutable_fields())["l"].mutable_list_value()->add_values()->set_string_value("s");
  list->add_value()->PackFrom(object);
  google::protobuf::FieldMask mask;
  mask.add_paths("a.b_c");
  list->add_value()->PackFrom(mask);
  google::protobuf::DoubleValue wrapped;
  wrapped.set_value(0.1);
  list->add_value()->PackFrom(wrapped);
  google::protobuf::FileDescriptorProto file;
  // Uses the schema of SavedModel itself as the content, which gives a large proto2 message with
  // nested and repeated fields without writing one by hand.
  tensorflow::SavedModel::descriptor()->file()->CopyTo(&file);
  list->add_value()->PackFrom(file);
  return model;
}

// The innermost Any of the chains: a TensorInfo.
std::string tensorInfoAny() {
  tensorflow::TensorInfo info;
  info.set_name("x:0");
  info.set_dtype(tensorflow::DT_FLOAT);
  google::protobuf::Any any;
  any.PackFrom(info);
  // Returns the bytes of the Any that wraps the TensorInfo, not those of the TensorInfo, so the
  // chain's innermost link carries a type URL too.
  return any.SerializeAsString();
}

// Links to the real SavedModels that the sheet of `models` lists.
void realSavedModelSeeds(const fs::path& folder, const fs::path& models) {
  std::ifstream sheet(models / "saved_models.tsv");
  std::string line;
  std::getline(sheet, line);  // column names
  while (std::getline(sheet, line)) {
    // Takes the text before the first tab. A line without a tab is used whole, as find() then
    // returns npos. An empty line gives the folder itself, which the check for a regular file
    // skips.
    const std::string file = line.substr(0, line.find('\t'));
    const fs::path target = models / file;
    if (!fs::is_regular_file(target)) continue;
    // Flattens the relative path into one file name, so that "a/b.pb" becomes "real_a_b.pb". With
    // its slashes kept, the name would point into a subfolder that does not exist.
    std::string name = "real_" + file;
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // The target is made absolute because a relative link is resolved from the folder that holds
    // the link, not from the working directory. create_symlink throws when the name is already
    // taken, so the output folder should not hold links from an earlier run.
    fs::create_symlink(fs::absolute(target), folder / name);
  }
}

void savedModelSeeds(const fs::path& folder) {
  // No bytes at all are a valid message: they parse as a SavedModel with no field set.
  writeSeed(folder, "empty", "");
  writeSeed(folder, "graph", graphModel().SerializeAsString());
  writeSeed(folder, "collections", collectionsModel(true).SerializeAsString());
  writeSeed(folder, "any_of_unknown_type", collectionsModel(false).SerializeAsString());
  writeSeed(folder, "object_graph", objectGraphModel().SerializeAsString());
  writeSeed(folder, "well_known_any", wellKnownAnyModel().SerializeAsString());
  writeSeed(folder, "any_chain_5", fixtures::anyChainSavedModel(5, tensorInfoAny()));
  // This chain and the next differ by a single level of nesting, so the pair covers two
  // neighbouring depths.
  writeSeed(folder, "any_chain_96", fixtures::anyChainSavedModel(96, tensorInfoAny()));
  writeSeed(folder, "any_chain_97", fixtures::anyChainSavedModel(97, tensorInfoAny()));
  writeSeed(folder, "empty_tensors_1000", fixtures::emptyTensorListSavedModel(1000));
}

// ---- checkpoint_index: indexes that go with the reference checkpoint's
// shards (made by the same plan, so every offset still holds).

void checkpointIndexSeeds(const fs::path& folder) {
  const fs::path scratch = folder / "scratch";
  fs::create_directories(scratch);
  // Takes the writer by value, so the caller's plan stays as it was. Each call writes to the same
  // scratch path and copies only the index into the corpus; whatever else lands in the scratch
  // folder is deleted at the end.
  auto writeIndex = [&](const std::string& name, BundleWriter writer) {
    const std::string index = (scratch / "ckpt.index").string();
    writer.write(index);
    writeSeed(folder, name, fixtures::readFile(index));
  };
  writeIndex("reference", pelgrin_fuzz::referenceCheckpoint());
  BundleWriter snappy = pelgrin_fuzz::referenceCheckpoint();
  snappy.useSnappy(true);
  writeIndex("reference_snappy", snappy);
  BundleWriter bigEndian = pelgrin_fuzz::referenceCheckpoint();
  // Only the header's byte-order field changes here. The key added next holds plain text where a
  // tensor's key holds a serialized entry.
  bigEndian.header().set_endianness(tensorflow::BundleHeaderProto::BIG);
  bigEndian.putRaw("zz_extra", "value");
  writeIndex("reference_big_endian_extra_key", bigEndian);
  // Index blocks whose entries name one block again and again, and
  // overlapping stretches of the file: the work of a lookup must stay within
  // a multiple of the index's length.
  const std::string table = (scratch / "table").string();
  // Both tables are written to the same path, so each has to be copied by this helper before the
  // next one replaces it.
  auto writeTableSeed = [&](const std::string& name) { writeSeed(folder, name, fixtures::readFile(table)); };
  fixtures::writeRevisitedBlockTable(table, 256 * 1024, 64);
  writeTableSeed("revisited_snappy_block");
  std::vector<fixtures::BlockHandle> overlapping;
  for (std::uint64_t offset = 0; offset < 64; ++offset) {
    // The size shrinks as the offset grows, so each block ends, together with its trailer, exactly
    // at byte 4096, the end of the region. Offset 0 gets 4096 less the trailer and offset 63 gets
    // 4033 less the trailer, so the 64 blocks share nearly all of their bytes and none runs past
    // the end.
    overlapping.push_back({offset, 4096 - fixtures::kBlockTrailerBytes - offset});
  }
  fixtures::writeTableOverRegion(table, std::string(4096, '\0'), overlapping);
  writeTableSeed("overlapping_blocks");
  // The scratch folder lies inside the corpus folder, so it has to go, or its files would stay
  // among the seeds.
  fs::remove_all(scratch);
}

// ---- checkpoint_parts: split inputs (see checkpoint_plans.h).

struct TensorSeed {
  std::int32_t dtype;
  std::vector<std::int64_t> shape;
  // The raw values. The entry's size is taken from these bytes, so they have to fill the shape
  // exactly: a double tensor of shape {2, 3} needs 6 * 8 = 48 bytes.
  std::string bytes;
};

// Sets only the type and the dimensions. Shard, offset and size stay unset, so merging this edit
// keeps the values already made for the tensor. For a scalar the loop does not run and the entry
// keeps its empty shape.
std::string entryEdit(const TensorSeed& tensor) {
  tensorflow::BundleEntryProto edit;
  edit.set_dtype(static_cast<tensorflow::DataType>(tensor.dtype));
  for (const std::int64_t size : tensor.shape) edit.mutable_shape()->add_dim()->set_size(size);
  return edit.SerializeAsString();
}

// A split input whose graph makes node i a variable of tensor i.
std::string splitSeed(unsigned char node, unsigned char flags, const std::vector<TensorSeed>& tensors,
                      const std::string& header = "") {
  tensorflow::TrackableObjectGraph graph;
  // The root takes number 0, so tensor i belongs to node i + 1 and a caller that wants tensor 1
  // asks for node 2. The pointer stays valid while the loop adds nodes, because the elements of a
  // repeated message field do not move.
  auto* root = graph.add_nodes();
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    auto* attribute = graph.add_nodes()->add_attributes();
    attribute->set_name(fixtures::kVariableValue);
    attribute->set_full_name(pelgrin_fuzz::tensorKey(i));
    // Has to equal the key under which pair i is stored, or the node's lookup finds no entry.
    attribute->set_checkpoint_key(pelgrin_fuzz::tensorKey(i));
    auto* child = root->add_children();
    child->set_node_id(static_cast<std::int32_t>(i + 1));
    child->set_local_name("v" + std::to_string(i));
  }
  const std::string graphBytes = graph.SerializeAsString();
  // The order is fixed by the split format: control, graph, header, graph entry, then the tensor
  // pairs. With kRawGraph the graph part must already be a stored entry, so stringTensor() wraps
  // it here. The empty fourth part merges nothing into the graph's entry. Braces build the control
  // part from two characters, so zero bytes are kept.
  std::vector<std::string> parts = {
      std::string{static_cast<char>(node), static_cast<char>(flags)},
      (flags & pelgrin_fuzz::kRawGraph) != 0 ? BundleWriter::stringTensor(graphBytes) : graphBytes, header, ""};
  for (const TensorSeed& tensor : tensors) {
    parts.push_back(entryEdit(tensor));
    parts.push_back(tensor.bytes);
  }
  return pelgrin_fuzz::joinParts(parts);
}

void checkpointPartsSeeds(const fs::path& folder) {
  // The seeds below pick a tensor by its position plus one: node 1 is the float scalar, 2 the
  // double matrix, 3 the tensor of three dimensions and 4 the int32 vector. Node 0 is the root,
  // which has no attributes.
  const std::vector<TensorSeed> tensors = {
      {tensorflow::DT_FLOAT, {}, fixtures::bytesOf<float>({1.5f})},
      {tensorflow::DT_DOUBLE, {2, 3}, fixtures::bytesOf<double>({1, 2, 3, 4, 5, 6})},
      {tensorflow::DT_FLOAT, {2, 1, 2}, fixtures::bytesOf<float>({1, 2, 3, 4})},
      {tensorflow::DT_INT32, {2}, fixtures::bytesOf<std::int32_t>({7, 8})},
  };
  writeSeed(folder, "scalar_float", splitSeed(1, 0, tensors));
  writeSeed(folder, "matrix_double", splitSeed(2, 0, tensors));
  writeSeed(folder, "three_dims_snappy", splitSeed(3, pelgrin_fuzz::kSnappyIndex, tensors));
  writeSeed(folder, "int32_raw_graph", splitSeed(4, pelgrin_fuzz::kRawGraph, tensors));
  writeSeed(folder, "root_node", splitSeed(0, 0, tensors));
  tensorflow::BundleHeaderProto twoShards;
  // Replaces the default count of one shard when merged, while the entries of this seed still
  // point into shard 0.
  twoShards.set_num_shards(2);
  twoShards.mutable_version()->set_min_consumer(1);
  writeSeed(folder, "two_shards", splitSeed(1, 0, tensors, twoShards.SerializeAsString()));
  // A graph whose framing the reader's walk reads itself: unknown fields of
  // every wire type and nested groups at each level, a tag and a length in
  // more bytes than needed, an attribute set apart from its node's other one.
  const std::string plain = splitSeed(1, 0, tensors);
  std::vector<std::string> framing =
      pelgrin_fuzz::splitParts(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
  // Part 1 is the bare graph message, as the flags are 0, so bytes can be added without touching a
  // length prefix or a checksum. They follow the complete message, which leaves the numbers of the
  // nodes before them unchanged. The lengths are given because the second literal contains zero
  // bytes.
  framing[1] += std::string("\x10\x01\x19\x01\x02\x03\x04\x05\x06\x07\x08\x2b\x33\x34\x2c\x35\x01\x02\x03\x04", 20) +
                std::string("\x8a\x80\x00\x0b\x20\x07\x3b\x3c\x0a\x03\x12\x01\x41\x12\x00", 15);
  writeSeed(folder, "graph_framing", pelgrin_fuzz::joinParts(framing));
}

// ---- checkpoint_node: one call per node of the reference checkpoint, with
// two output slots and one double element. FuzzedDataProvider takes these
// values from the end of the input: the slot-count choice (1: in range), the
// slot count (2), the element count (1), the input kind (2: double), the
// value kind (1: near a node), the node (its byte minus 2), then eight bytes
// for the fraction added to it (here 0.5 of the range -1 to 1, so about 0).

void checkpointNodeSeeds(const fs::path& folder) {
  for (std::int32_t node = 0; node < pelgrin_fuzz::referenceNodeCount(); ++node) {
    // The values are taken from the last byte backwards, so the list reads in reverse. Node 3, for
    // example, is stored as 5. Of the eight fraction bytes 0x80 is taken first and becomes the
    // highest, which gives 2^63 out of 2^64 - 1, or about 0.5.
    const std::string seed = {0, 0, 0, 0, 0, 0, 0, static_cast<char>(0x80), static_cast<char>(node + 2), 1, 2, 1, 2, 1};
    writeSeed(folder, "node_" + std::to_string(node), seed);
  }
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when a step throws and 0 otherwise. Seeds written
// before a failure stay in place.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUT [TF_MODELS]\n");
    return 2;
  }
  try {
    const fs::path out = argv[1];
    // Has to come before the links, because writeSeed creates the folder and realSavedModelSeeds
    // expects it to exist. A second argument that is not a directory is passed over without a
    // message.
    savedModelSeeds(out / "saved_model");
    if (argc == 3 && fs::is_directory(argv[2])) realSavedModelSeeds(out / "saved_model", argv[2]);
    checkpointIndexSeeds(out / "checkpoint_index");
    checkpointPartsSeeds(out / "checkpoint_parts");
    checkpointNodeSeeds(out / "checkpoint_node");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}

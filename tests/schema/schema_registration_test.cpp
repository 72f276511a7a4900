// The generated schema library registers every TensorFlow file it compiles,
// and the messages the readers start from resolve by full name to the
// generated classes.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <cctype>
#include <ostream>
#include <string>

#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tensorflow/core/protobuf/tensor_bundle.pb.h"
#include "tensorflow/core/protobuf/trackable_object_graph.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;

// The generated pool holds the descriptors that generated code registers when the program starts,
// so a lookup here finds just the schema files linked into the test binary.
const DescriptorPool& Pool() { return *DescriptorPool::generated_pool(); }

// A gtest-safe name for a file path or a dotted message name.
std::string CaseName(const std::string& text) {
  std::string out;
  // Without the cast, a negative char would be undefined behaviour in isalnum. Dots, slashes and
  // underscores all become '_', so "tensorflow.SavedModel" gives "tensorflow_SavedModel"; two
  // texts that differ in punctuation alone would clash, and gtest needs unique names within a
  // suite.
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

class SchemaFile : public testing::TestWithParam<const char*> {};

// The pool finds a file by the exact path it was compiled under, so the parameter must match that
// path character for character.
TEST_P(SchemaFile, IsInGeneratedPool) {
  const auto* file = Pool().FindFileByName(GetParam());
  // The assertion ends the test on a null result, since the next line dereferences the pointer.
  ASSERT_NE(file, nullptr) << GetParam();
  EXPECT_EQ(file->package(), "tensorflow");
}

// The list is kept by hand: a schema file missing from it is not checked.
INSTANTIATE_TEST_SUITE_P(
    AllFiles, SchemaFile,
    testing::Values("tensorflow/core/framework/attr_value.proto",
                    "tensorflow/core/framework/function.proto",
                    "tensorflow/core/framework/graph.proto",
                    "tensorflow/core/framework/node_def.proto",
                    "tensorflow/core/framework/op_def.proto",
                    "tensorflow/core/framework/resource_handle.proto",
                    "tensorflow/core/framework/tensor.proto",
                    "tensorflow/core/framework/tensor_shape.proto",
                    "tensorflow/core/framework/tensor_slice.proto",
                    "tensorflow/core/framework/types.proto",
                    "tensorflow/core/framework/variable.proto",
                    "tensorflow/core/framework/versions.proto",
                    "tensorflow/core/protobuf/meta_graph.proto",
                    "tensorflow/core/protobuf/saved_model.proto",
                    "tensorflow/core/protobuf/saved_object_graph.proto",
                    "tensorflow/core/protobuf/saver.proto",
                    "tensorflow/core/protobuf/struct.proto",
                    "tensorflow/core/protobuf/tensor_bundle.proto",
                    "tensorflow/core/protobuf/trackable_object_graph.proto"),
    [](const testing::TestParamInfo<const char*>& info) { return CaseName(info.param); });

struct RootMessage {
  const char* full_name;
  const char* file;
  // Stored as a function pointer, so the table only takes an address and the descriptor is fetched
  // when the test body calls it.
  const Descriptor* (*generated)();  // descriptor of the generated class
};

// gtest finds this overload through the argument's namespace; otherwise it would print the
// struct's raw bytes, which hold pointer values.
void PrintTo(const RootMessage& m, std::ostream* os) { *os << m.full_name; }

class SchemaMessage : public testing::TestWithParam<RootMessage> {};

TEST_P(SchemaMessage, ResolvesToGeneratedClass) {
  const RootMessage& m = GetParam();
  const Descriptor* found = Pool().FindMessageTypeByName(m.full_name);
  ASSERT_NE(found, nullptr) << m.full_name;
  EXPECT_EQ(found->file()->name(), m.file);
  // Compares addresses, not contents: a pool keeps one descriptor per message, so equality proves
  // that the name leads to the very type the C++ class uses.
  EXPECT_EQ(found, m.generated());
}

// Two of the roots, the bundle header and the bundle entry, share one schema file.
INSTANTIATE_TEST_SUITE_P(
    Roots, SchemaMessage,
    testing::Values(
        RootMessage{"tensorflow.SavedModel", "tensorflow/core/protobuf/saved_model.proto",
                    &tensorflow::SavedModel::descriptor},
        RootMessage{"tensorflow.BundleHeaderProto", "tensorflow/core/protobuf/tensor_bundle.proto",
                    &tensorflow::BundleHeaderProto::descriptor},
        RootMessage{"tensorflow.BundleEntryProto", "tensorflow/core/protobuf/tensor_bundle.proto",
                    &tensorflow::BundleEntryProto::descriptor},
        RootMessage{"tensorflow.TrackableObjectGraph",
                    "tensorflow/core/protobuf/trackable_object_graph.proto",
                    &tensorflow::TrackableObjectGraph::descriptor}),
    [](const testing::TestParamInfo<RootMessage>& info) { return CaseName(info.param.full_name); });

}  // namespace

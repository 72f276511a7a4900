// The query for one node: which nodes are variables, and what a false
// answer leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "checkpoint/checkpoint_reader.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"

namespace {

using fixtures::BundleWriter;
using fixtures::TempFolder;
using SerializedTensor = tensorflow::TrackableObjectGraph::TrackableObject::SerializedTensor;

// Copies exactly size() bytes, NULs included, so comparing the result checks the length as well as
// the contents.
std::string bytesOf(const VariableData& variable) {
  return std::string(variable.data.data(), variable.data.size());
}

// A record that a false answer must leave exactly as it is.
struct Prefilled {
  // The pointer is taken last, because giving `data` a new ByteBuffer may change the address that
  // expectUntouched() later compares.
  Prefilled() : record() {
    record.dtype = 77;
    record.shape = {5, 6};
    record.data = ByteBuffer(3);
    buffer = record.data.data();
  }
  // Comparing the address as well as the size catches a query that swapped in another buffer of
  // three bytes. The bytes themselves are not compared.
  void expectUntouched() const {
    EXPECT_EQ(record.dtype, 77);
    EXPECT_EQ(record.shape, (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(record.data.data(), buffer);
    EXPECT_EQ(record.data.size(), 3u);
  }
  VariableData record;
  // Points into record.data without owning it; it is only compared, never read through.
  const char* buffer;
};

class VariableQuery : public ::testing::Test {
 protected:
  std::string write(const BundleWriter& writer) const {
    writer.write(folder.file("model.index"));
    return folder.file("model.index");
  }
  TempFolder folder;
};

// The root is node 0 and the two variables follow as 1 and 2, so `last` is 2 and `last + 1` is the
// first number past the end.
TEST_F(VariableQuery, NodeNumbersOutsideTheListAnswerFalse) {
  BundleWriter writer;
  writer.graph().add_nodes();  // node 0: the root, no attributes
  writer.addVariable("a", tensorflow::DT_FLOAT, {1}, "aaaa");
  const std::int32_t last = writer.addVariable("b", tensorflow::DT_FLOAT, {1}, "bbbb");
  CheckpointReader reader(write(writer));

  // Each number gets a fresh Prefilled, so every check starts from the same known contents.
  for (const std::int32_t node : {-1, INT_MIN, last + 1, INT_MAX}) {
    Prefilled variable;
    EXPECT_FALSE(reader.readVariable(node, variable.record)) << node;
    variable.expectUntouched();
  }
  VariableData variable;
  // The highest valid number must still succeed, which shows that the refusals above come from the
  // range and not from an unreadable checkpoint.
  ASSERT_TRUE(reader.readVariable(last, variable));
  EXPECT_EQ(bytesOf(variable), "bbbb");
}

// The attributes of node 0, whose first attribute (if any) points at the
// stored tensor "t", and whether node 0 counts as a variable.
struct AttributeCase {
  // Ends up in the name of the generated test, so it must be unique among the cases and fit for an
  // identifier, without blanks or punctuation.
  const char* name;
  std::function<void(tensorflow::TrackableObjectGraph::TrackableObject&)> attributes;
  bool variable;
};

// GoogleTest finds this overload through the namespace of its argument; without it a failure would
// print the raw bytes of the struct.
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class Attributes : public VariableQuery, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(Attributes, DecideWhetherTheNodeIsAVariable) {
  BundleWriter writer;
  writer.addTensor("t", tensorflow::DT_FLOAT, {1}, "tttt");
  // The graph has no nodes yet, so the new one is number 0, the node queried below.
  GetParam().attributes(*writer.graph().add_nodes());
  CheckpointReader reader(write(writer));

  Prefilled variable;
  VariableData filled;
  if (GetParam().variable) {
    ASSERT_TRUE(reader.readVariable(0, filled));
    EXPECT_EQ(bytesOf(filled), "tttt");
  } else {
    EXPECT_FALSE(reader.readVariable(0, variable.record));
    variable.expectUntouched();
  }
}

// One attribute named `name` with the checkpoint key "t".
std::function<void(tensorflow::TrackableObjectGraph::TrackableObject&)> named(std::string name) {
  // `name` is captured by value because the returned function outlives the parameter.
  return [name](auto& node) {
    SerializedTensor* attribute = node.add_attributes();
    attribute->set_name(name);
    attribute->set_checkpoint_key("t");
  };
}

// The name has to match in full, including case and length. "VARIABLE_VALUE" has 14 characters, so
// the length 15 in TrailingNul takes in the literal's terminating NUL, a difference that a C
// string comparison would miss.
INSTANTIATE_TEST_SUITE_P(
    Nodes, Attributes,
    ::testing::Values(
        AttributeCase{"Exact", named("VARIABLE_VALUE"), true},
        AttributeCase{"ExactWithOtherFields",
                      [](auto& node) {
                        // This has to run first, since mutable_attributes(0) needs an attribute
                        // that already exists.
                        named("VARIABLE_VALUE")(node);
                        node.mutable_attributes(0)->set_full_name("dense/kernel");
                        node.mutable_attributes(0)->set_optional_restore(true);
                        node.add_children()->set_node_id(5);
                        node.add_slot_variables()->set_slot_name("m");
                      },
                      true},
        AttributeCase{"None", [](auto&) {}, false},
        AttributeCase{"TwoFirstVariableValue",
                      [](auto& node) {
                        // A matching first attribute is not enough once a second one follows it.
                        named("VARIABLE_VALUE")(node);
                        named("OTHER")(node);
                      },
                      false},
        AttributeCase{"Lowercase", named("variable_value"), false},
        AttributeCase{"TrailingBlank", named("VARIABLE_VALUE "), false},
        AttributeCase{"TrailingNul", named(std::string("VARIABLE_VALUE", 15)), false},
        AttributeCase{"MissingLastLetter", named("VARIABLE_VALU"), false},
        AttributeCase{"Empty", named(""), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VariableQuery, SameNodeTwiceGivesTheSameData) {
  BundleWriter writer;
  const std::vector<double> values = {3.5, -1.0, 1e300};
  writer.addVariable("w", tensorflow::DT_DOUBLE, {3, 1}, fixtures::bytesOf(values));
  CheckpointReader reader(write(writer));

  VariableData first;
  VariableData second;
  ASSERT_TRUE(reader.readVariable(0, first));
  ASSERT_TRUE(reader.readVariable(0, second));
  // Both records are alive here, so equal addresses would mean that they share one buffer.
  EXPECT_NE(first.data.data(), second.data.data());
  for (const VariableData* variable : {&first, &second}) {
    EXPECT_EQ(variable->dtype, tensorflow::DT_DOUBLE);
    EXPECT_EQ(variable->shape, (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(bytesOf(*variable), fixtures::bytesOf(values));
  }
}

}  // namespace

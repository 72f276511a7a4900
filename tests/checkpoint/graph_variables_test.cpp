// The object graph walked node by node must accept exactly what protobuf's
// parse of the whole graph accepts, and find the same variables: a table of
// encodings that framing code gets wrong, and many mutated graphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "checkpoint/graph_variables.h"
#include "fixtures/bundle_writer.h"
#include "tensorflow/core/protobuf/trackable_object_graph.pb.h"

namespace {

using fixtures::varint;

// Wire-form pieces. b("...") keeps every byte of a literal, NULs included.
template <std::size_t N>
std::string b(const char (&literal)[N]) {
  // N counts the terminating NUL, so N - 1 drops just that byte. A conversion from const char*
  // would stop at the first NUL inside and turn b("\x00") into an empty string.
  return std::string(literal, N - 1);
}
// The field number sits above the three bits of the wire type: field 1 with type 2 gives 1 * 8 + 2
// = 0x0a, field 2 with type 3 gives 0x13.
std::string tag(std::uint32_t field, std::uint32_t wireType) { return varint(field << 3 | wireType); }
// The length prefix always matches the payload here, so cases that need a wrong or padded length
// spell out their bytes instead.
std::string delimited(std::uint32_t field, const std::string& payload) {
  return tag(field, 2) + varint(payload.size()) + payload;
}
std::string node(const std::string& payload) { return delimited(1, payload); }
// The cast sign-extends a negative id to 64 bits, the form in which protobuf writes a negative
// int32.
std::string child(std::int32_t id, const std::string& name) {
  return delimited(1, tag(1, 0) + varint(static_cast<std::uint64_t>(id)) + delimited(2, name));
}
// The "full/" prefix keeps the full name in field 2 different from the key in field 3, so a reader
// that took the wrong field would return a visibly different key.
std::string attribute(const std::string& name, const std::string& key) {
  return delimited(2, delimited(1, name) + delimited(2, "full/" + key) + delimited(3, key));
}
// The two ids are fixed at 1 and 2 because no comparison looks at them; the name varies because
// protobuf refuses the whole graph when it is not UTF-8.
std::string slot(const std::string& name) { return delimited(3, tag(1, 0) + varint(1) + delimited(2, name) + tag(3, 0) + varint(2)); }
const std::string kVariable = "VARIABLE_VALUE";
// `depth` groups of field 2 nested in one another.
std::string groups(int depth) { return std::string(static_cast<std::size_t>(depth), '\x13') + std::string(static_cast<std::size_t>(depth), '\x14'); }

// The variables that protobuf's parse of the whole graph finds: each node's
// checkpoint key when it is a variable.
std::vector<std::optional<std::string>> variablesOf(const tensorflow::TrackableObjectGraph& graph) {
  // One element per node in graph order, so an index is a node number and the two lists can be
  // compared directly.
  std::vector<std::optional<std::string>> keys;
  for (const auto& object : graph.nodes()) {
    // The attribute has to be the node's only one: a node with two attributes is no variable, even
    // when both bear this name.
    if (object.attributes_size() == 1 && object.attributes(0).name() == kVariable) {
      // A missing key reads as the empty string, so such a node still counts as a variable, with
      // "" and not nullopt as its element.
      keys.emplace_back(object.attributes(0).checkpoint_key());
    } else {
      keys.emplace_back();
    }
  }
  return keys;
}

// The same list taken from the walk. Each key is copied into a string so that both overloads
// return the same type.
std::vector<std::optional<std::string>> variablesOf(const GraphVariables& graph) {
  std::vector<std::optional<std::string>> keys;
  for (std::int32_t n = 0; n < graph.nodeCount(); ++n) {
    const auto key = graph.variableKey(n);
    keys.push_back(key ? std::optional<std::string>(std::string(*key)) : std::nullopt);
  }
  return keys;
}

// Whether the walk and the whole parse agree on `bytes`; returns whether
// the whole parse accepted them.
bool expectSameAsWholeParse(const std::string& bytes) {
  tensorflow::TrackableObjectGraph whole;
  const bool parsed = whole.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  GraphVariables walked;
  // The verdicts are compared first, since the contents only mean something when both sides accept
  // the bytes.
  EXPECT_EQ(walked.read(bytes.data(), static_cast<int>(bytes.size())), parsed);
  if (parsed) {
    EXPECT_EQ(variablesOf(walked), variablesOf(whole));
  } else {
    // A refused graph must leave no nodes at all, even when well-formed nodes came before the bad
    // byte, as in TagZeroAfterANode.
    EXPECT_EQ(walked.nodeCount(), 0);
  }
  return parsed;
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  bool valid;  // what protobuf says, stated so that each case shows what it tests
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class GraphEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(GraphEncoding, WalkAgreesWithTheWholeParse) {
  const google::protobuf::LogSilencer quiet;  // the parser logs strings that are not UTF-8
  // This checks two things: the walk agrees with protobuf, and protobuf gives the verdict that the
  // table states, so a case with mistyped bytes does not pass unnoticed.
  EXPECT_EQ(expectSameAsWholeParse(GetParam().bytes), GetParam().valid);
}

// A node whose key is "v". Its first byte is the tag 0x0a, which cases cut off with substr(1) to
// put a longer encoding of the same tag in front.
const std::string kVarNode = node(attribute(kVariable, "v"));

// Tags and lengths may be padded to five bytes, ordinary varints to ten: 0x8a 0x00 decodes to 10 +
// 0 * 128, the same tag as 0x0a. A fifth byte is shifted by 28, so 0x70 in a tag sets only bits 32
// to 34, which are dropped, while 0x08 in a length means 2^31, more than an int holds. A known
// field with an unexpected wire type, such as 0x08 0x05, is kept as unknown and makes no node.
// 0x13 opens a group of field 2, which 0x14 closes and 0x1c, the end of field 3, does not.
INSTANTIATE_TEST_SUITE_P(
    Encodings, GraphEncoding,
    ::testing::Values(
        EncodingCase{"Empty", "", true},
        EncodingCase{"EmptyNodes", node("") + node("") + node(""), true},
        EncodingCase{"NodesOfEveryKind",
                     node(child(1, "a") + child(2, "b") + slot("m")) + kVarNode + node(attribute("VARIABLE_VALUe", "x")) +
                         node(attribute(kVariable, "p") + attribute(kVariable, "q")) + node(""),
                     true},
        EncodingCase{"AttributesApartInTheirNode", node(attribute(kVariable, "a") + child(0, "c") + attribute("x", "b")), true},
        EncodingCase{"AttributeNameSetTwiceTheLastCounts",
                     node(delimited(2, delimited(1, "other") + delimited(1, kVariable) + delimited(3, "k"))), true},
        EncodingCase{"AttributeWithoutKey", node(delimited(2, delimited(1, kVariable))), true},
        EncodingCase{"NodeTagInTwoBytes", b("\x8a\x00") + kVarNode.substr(1), true},
        EncodingCase{"NodeTagInFiveBytes", b("\x8a\x80\x80\x80\x00") + kVarNode.substr(1), true},
        EncodingCase{"NodeTagWithBitsBeyond32", "\x8a\x80\x80\x80\x70" + kVarNode.substr(1), true},
        EncodingCase{"NodeTagInSixBytes", b("\x8a\x80\x80\x80\x80\x00") + kVarNode.substr(1), false},
        EncodingCase{"NodeLengthInTwoBytes", b("\x0a\x80\x00"), true},
        EncodingCase{"NodeLengthInFiveBytes", b("\x0a\x80\x80\x80\x80\x00"), true},
        EncodingCase{"NodeLengthInSixBytes", b("\x0a\x80\x80\x80\x80\x80\x00"), false},
        EncodingCase{"NodeLengthFifthByteTooLarge", b("\x0a\x80\x80\x80\x80\x08"), false},
        EncodingCase{"NodeLengthEndsTheGraph", b("\x0a\x80"), false},
        EncodingCase{"NodeLongerThanTheGraph", b("\x0a\x05\x00"), false},
        EncodingCase{"TagZero", b("\x00"), false},
        EncodingCase{"TagZeroAfterANode", node("") + b("\x00"), false},
        EncodingCase{"EndGroupAtTheTop", "\x0c", false},
        EncodingCase{"EndGroupOfFieldZero", "\x04", false},
        EncodingCase{"FieldZero", b("\x02\x00"), false},
        EncodingCase{"TagEndsTheGraph", "\x80", false},
        EncodingCase{"FieldOneAsVarint", "\x08\x05", true},
        EncodingCase{"FieldOneAsFixed32", "\x0d\x01\x02\x03\x04", true},
        EncodingCase{"FieldOneAsGroup", "\x0b\x10\x01\x0c", true},
        EncodingCase{"UnknownFieldsOfEveryWireType",
                     "\x10\x01" + std::string("\x19") + std::string(8, '\x07') + "\x22\x01x" + "\x2b\x10\x01\x2c" + "\x35" +
                         std::string(4, '\x01') + kVarNode,
                     true},
        EncodingCase{"GroupEndedByAnotherField", "\x13\x1c", false},
        EncodingCase{"GroupNotEnded", "\x13\x10\x01", false},
        EncodingCase{"FieldZeroInAGroup", b("\x13\x00\x14"), false},
        EncodingCase{"WireTypeSix", "\x16\x01", false},
        EncodingCase{"WireTypeSeven", "\x17\x01", false},
        EncodingCase{"VarintOfTenBytes", "\x10" + std::string(9, '\xff') + "\x01", true},
        EncodingCase{"VarintOfElevenBytes", "\x10" + std::string(10, '\xff') + "\x01", false},
        EncodingCase{"UnknownLengthInSixBytes", b("\x12\x80\x80\x80\x80\x80\x00"), false},
        EncodingCase{"UnknownTagInSixBytes", b("\x90\x80\x80\x80\x80\x00\x01"), false},
        EncodingCase{"UnknownFieldLongerThanTheGraph", "\x12\x05xy", false},
        EncodingCase{"NotUtf8InAnUnknownField", "\x12\x02\xc3\x28" + kVarNode, true},
        EncodingCase{"TagZeroInANode", node(b("\x00")), false},
        EncodingCase{"EndGroupInANode", node("\x0c"), false},
        EncodingCase{"OtherEndGroupInANode", node("\x14"), false},
        EncodingCase{"ChildRunsPastItsNode", "\x0a\x03\x0a\x05\x08" + b("\x01\x12\x01") + "x", false},
        EncodingCase{"AttributeTagInTwoBytes", node(b("\x92\x00") + attribute(kVariable, "k").substr(1)), true},
        EncodingCase{"ChildTagInSixBytes", node(b("\x8a\x80\x80\x80\x80\x00\x00")), false},
        EncodingCase{"UnknownFieldsInANodeAndItsParts",
                     node("\x20\x07" + delimited(2, delimited(1, kVariable) + "\x28\x01" + delimited(3, "k") + "\x3b\x3c") +
                          delimited(9, "skip") + "\x55" + std::string(4, '\x01')),
                     true},
        EncodingCase{"NotUtf8AttributeName", node(attribute("\xc3\x28", "k")), false},
        EncodingCase{"NotUtf8CheckpointKey", node(attribute(kVariable, "\xff")), false},
        EncodingCase{"NotUtf8LocalName", node(child(0, "\xa0\xa1")), false},
        EncodingCase{"NotUtf8SlotName", node(slot("\xe2\x28\xa1")), false},
        EncodingCase{"WrongWireTypeForAChild", node("\x08\x01"), true},
        EncodingCase{"WrongWireTypeForTheName", node(delimited(2, "\x08\x01" + delimited(3, "k"))), true},
        // Nested groups count against the parser's recursion limit of 100
        // wherever they are: the graph itself is at the top, a node one level
        // down, a child two.
        EncodingCase{"GroupsAtTheTopToTheLimit", groups(100), true},
        EncodingCase{"GroupsAtTheTopPastTheLimit", groups(101), false},
        EncodingCase{"GroupsInANodeToTheLimit", node(groups(99)), true},
        EncodingCase{"GroupsInANodePastTheLimit", node(groups(100)), false},
        EncodingCase{"GroupsInAChildToTheLimit", node(delimited(1, groups(98))), true},
        EncodingCase{"GroupsInAChildPastTheLimit", node(delimited(1, groups(99))), false},
        EncodingCase{"GroupsInAnAttributeToTheLimit", node(delimited(2, groups(98))), true},
        EncodingCase{"GroupsInAnAttributePastTheLimit", node(delimited(2, groups(99))), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphVariables, EveryCutOfAGraphAgreesWithTheWholeParse) {
  // 0x10 0x05 is an unknown varint field between two nodes, and 0x3b to 0x3c a group inside a
  // node, so cuts also fall within parts that the walk has to skip.
  const std::string graph = node(child(1, "layer") + slot("m")) + node(attribute(kVariable, "layer/kernel")) +
                            "\x10\x05" + node(attribute(kVariable, "layer/bias") + "\x3b\x40\x01\x3c") + node("");
  int valid = 0;
  for (std::size_t length = 0; length <= graph.size(); ++length) {
    SCOPED_TRACE(length);
    valid += expectSameAsWholeParse(graph.substr(0, length)) ? 1 : 0;
  }
  // The cut after the unknown field 0x10 0x05 parses too, which makes six valid lengths: zero, the
  // ends of the four nodes and this one.
  EXPECT_GE(valid, 5);  // each node boundary and the empty graph
}

// Graphs from a fixed seed, each the seed graph changed a few times: bytes
// flipped or set to the bytes that framing turns on, spans cut, doubled or
// inserted.
TEST(GraphVariables, MutatedGraphsAgreeWithTheWholeParse) {
  const google::protobuf::LogSilencer quiet;
  const std::string seedGraph = node(child(1, "a") + child(2, "b") + slot("m") + "\x20\x01") +
                                node(attribute(kVariable, "a/.ATTRIBUTES/VARIABLE_VALUE")) +
                                node(attribute(kVariable, "b") + attribute(kVariable, "c")) + "\x12\x02zz" +
                                node(attribute("VARIABLE_VALUE ", "d")) + node(groups(3)) + node("");
  // Among them are the tags of fields 1 to 3 (0x0a, 0x12, 0x1a), group starts and ends (0x0b and
  // 0x0c, 0x13 and 0x14), bytes with the continuation bit set (0x80, 0xff) and 0xc3, which opens a
  // two-byte UTF-8 character.
  const char special[] = {'\x00', '\x01', '\x02', '\x04', '\x08', '\x0a', '\x0b', '\x0c', '\x12', '\x13',
                          '\x14', '\x1a', '\x7f', '\x80', '\xff', '\xc3'};
  // The standard fixes the output of mt19937, and the picks below use % instead of a library
  // distribution, so a failing graph comes back on every run.
  std::mt19937 random(20240610);
  int valid = 0;
  int invalid = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string graph = seedGraph;
    // One to three changes. An earlier one can empty the graph, and the second condition then
    // stops the loop before a remainder by zero.
    for (int change = 1 + static_cast<int>(random() % 3); change > 0 && !graph.empty(); --change) {
      const std::size_t at = random() % graph.size();
      // The span is 1 to 8 bytes and ends within the graph: three bytes before the end it is at
      // most 3. As `at` is below the size, the divisor is at least 1.
      const std::size_t span = 1 + random() % std::min<std::size_t>(8, graph.size() - at);
      switch (random() % 6) {
        case 0: graph[at] = static_cast<char>(graph[at] ^ (1 << (random() % 8))); break;
        case 1: graph[at] = special[random() % sizeof special]; break;
        case 2: graph.erase(at, span); break;
        // substr makes a copy first, so the insertion does not read from the string that it is
        // shifting.
        case 3: graph.insert(at, graph.substr(at, span)); break;
        case 4: graph.insert(at, 1, special[random() % sizeof special]); break;
        // Drops everything from `at` on; at 0 this leaves the empty graph, which is valid.
        default: graph.resize(at); break;
      }
    }
    SCOPED_TRACE(::testing::PrintToString(graph));
    (expectSameAsWholeParse(graph) ? valid : invalid) += 1;
    // One disagreement is enough, and the trace above prints its graph. The loop then ends early,
    // so the counts below may fail as well.
    if (::testing::Test::HasFailure()) break;
  }
  // Both outcomes are well represented.
  EXPECT_GT(valid, 1000);
  // Without enough graphs of each kind, a walk that gave the same verdict for everything could
  // pass nearly unnoticed.
  EXPECT_GT(invalid, 1000);
}

TEST(GraphVariables, NodeNumbersOutsideTheGraphHaveNoKey) {
  const std::string graph = kVarNode + node("");
  GraphVariables walked;
  ASSERT_TRUE(walked.read(graph.data(), static_cast<int>(graph.size())));
  EXPECT_EQ(walked.nodeCount(), 2);
  EXPECT_EQ(walked.variableKey(0), std::optional<std::string_view>("v"));
  // Node 1 exists but is no variable, 2 is one past the last node, and the negative and extreme
  // numbers must fail the range check without being used as an index.
  for (const std::int32_t n : {-1, 1, 2, INT32_MIN, INT32_MAX}) EXPECT_FALSE(walked.variableKey(n)) << n;
  // Reading another graph replaces the first; a graph that fails leaves none.
  ASSERT_FALSE(walked.read("\x0c", 1));
  EXPECT_EQ(walked.nodeCount(), 0);
  EXPECT_FALSE(walked.variableKey(0));
}

}  // namespace

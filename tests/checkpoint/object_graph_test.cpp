// The object graph: its entry, the one-element string tensor that wraps it,
// and its parse, all during construction.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "checkpoint/checkpoint_reader.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"

namespace {

using fixtures::BundleWriter;
using fixtures::TempFolder;
using fixtures::varint;

// Ends with a period, unlike the text for an entry that does not parse. The exact comparison
// therefore tells a bad payload from a bad entry.
const char kMalformedGraph[] = "An unexpected message was found.";
// Stands in the four checksum bytes between length and graph. It is not computed from the graph,
// and payloads that carry it still open, so these tests rely on the reader not comparing it.
const std::string kChecksum = "\xde\xad\xbe\xef";

// GoogleTest builds a new fixture for each test, and so a new folder. Loops within one test write
// to the same index path again.
class ObjectGraph : public ::testing::Test {
 protected:
  std::string indexPath() const { return folder.file("model.index"); }
  // Takes the name from the writer, so an expected error text names the very file that the writer
  // makes or leaves out.
  std::string shardPath(int shard, int count) const {
    return BundleWriter::shardFileName(indexPath(), shard, count);
  }
  std::string write(const BundleWriter& writer) const {
    writer.write(indexPath());
    return indexPath();
  }
  // Writes the plan first and then opens it, giving back the text of the std::runtime_error that
  // the open must end in.
  std::string failure(const BundleWriter& writer) const {
    return openFailure<std::runtime_error>(write(writer), folder.path());
  }

  TempFolder folder;
};

// A graph whose serialized form is at least `bytes` long, its last node a
// float variable "last" holding 1, 2.
BundleWriter graphOfAtLeast(std::size_t bytes) {
  BundleWriter writer;
  // The size is taken before each pass, so filler nodes are added until it reaches `bytes`. The
  // variable comes on top, hence "at least".
  for (int i = 0; writer.graph().ByteSizeLong() < bytes; ++i) {
    writer.graph().add_nodes()->add_children()->set_local_name("child" + std::to_string(i));
  }
  // Added after the filler, so its node index is nodes_size() - 1, which callers use to find it.
  writer.addVariable("last", tensorflow::DT_FLOAT, {2}, fixtures::bytesOf(std::vector<float>{1, 2}));
  return writer;
}

TEST_F(ObjectGraph, MissingEntryFailsAlsoWhenLaterKeysExist) {
  BundleWriter writer;
  // A valid graph entry under a key that sorts right after the graph's key.
  tensorflow::BundleEntryProto entry;
  // A complete, readable graph: a lookup that settled for the next key would open the checkpoint,
  // and the test would notice.
  const std::string payload = BundleWriter::stringTensor(writer.graph().SerializeAsString());
  entry.set_offset(static_cast<std::int64_t>(writer.appendToShard(0, payload)));
  entry.set_size(static_cast<std::int64_t>(payload.size()));
  writer.putRaw(std::string(fixtures::kObjectGraphKey) + "_", entry.SerializeAsString());
  writer.putRaw("zzz", entry.SerializeAsString());
  writer.omitGraph();
  EXPECT_EQ(failure(writer), "Entry not found");
}

TEST_F(ObjectGraph, EntryThatDoesNotParseFailsWithoutPeriod) {
  BundleWriter writer;
  // In protobuf's wire format this is the tag of field 1 as a varint, then a byte that announces
  // another one. The value never ends, so the parse fails.
  writer.putRaw(fixtures::kObjectGraphKey, "\x08\xff");
  EXPECT_EQ(failure(writer), "An unexpected message was found");
}

// A raw payload for the graph's entry that cannot be unwrapped or parsed.
struct PayloadCase {
  const char* name;
  // The whole value as stored in the shard: a varint length, four checksum bytes, then the
  // serialized graph.
  std::string payload;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PayloadCase. Failures then show the case's name instead of raw bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class MalformedPayload : public ObjectGraph, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(MalformedPayload, FailsWithPeriod) {
  BundleWriter writer;
  writer.setGraphPayload(GetParam().payload);
  EXPECT_EQ(failure(writer), kMalformedGraph);
}

// A 64-bit varint has at most ten bytes, so eleven are refused. In LengthWrapsAround the length is
// 2^64 - 13 and the prefix 10 + 4 bytes; their sum wraps to 1, which a plain "sum fits in the
// payload" test would accept. GraphDoesNotParse has a correct length of 2, but its message
// announces a field of five bytes and ends there.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MalformedPayload,
    ::testing::Values(PayloadCase{"Empty", ""}, PayloadCase{"OnlyVarintStart", "\x80"},
                      PayloadCase{"VarintOfElevenBytes", std::string(10, '\xff') + "\x01" + kChecksum},
                      PayloadCase{"NoChecksum", varint(0)}, PayloadCase{"ThreeChecksumBytes", varint(0) + "\x01\x02\x03"},
                      PayloadCase{"LengthClaimsOneMore", varint(3) + kChecksum + "\x0a\x00"},
                      PayloadCase{"LengthAboveIntMax", varint(std::uint64_t{INT_MAX} + 1) + kChecksum + "\x0a\x00"},
                      // Prefix plus length wraps around 64 bits to a small number.
                      PayloadCase{"LengthWrapsAround", varint(UINT64_MAX - 12) + kChecksum + std::string(20, '\0')},
                      PayloadCase{"GraphDoesNotParse", varint(2) + kChecksum + "\x0a\x05"}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry's size cut at `cut` bytes inside a valid wrapped graph whose
// remaining bytes still follow in the shard: only a read beyond the entry
// could succeed.
class CutEntry : public ObjectGraph, public ::testing::WithParamInterface<const char*> {};

TEST_P(CutEntry, FailsWithPeriodWithoutReadingBeyondTheEntry) {
  BundleWriter writer = graphOfAtLeast(200);
  const std::string serialized = writer.graph().SerializeAsString();
  const std::size_t varintBytes = varint(serialized.size()).size();
  // The cuts below count on this. Lengths from 128 to 16383 take two varint bytes, so a cut at 1
  // leaves a byte that announces a missing successor.
  ASSERT_EQ(varintBytes, 2u);
  const std::string where = GetParam();
  // With a graph of 250 bytes the whole payload has 2 + 4 + 250 = 256 bytes: InChecksum cuts at 4
  // and InGraph at 255, one byte short. Any name not listed here falls through to the InGraph cut.
  const std::int64_t cut = where == "Nothing"         ? 0
                           : where == "InVarint"      ? 1
                           : where == "InChecksum"    ? static_cast<std::int64_t>(varintBytes + 2)
                                                      : static_cast<std::int64_t>(varintBytes + 4 + serialized.size() - 1);
  writer.editGraphEntry([cut](tensorflow::BundleEntryProto& entry) { entry.set_size(cut); });
  EXPECT_EQ(failure(writer), kMalformedGraph);
}

// The strings serve both as test names and as the selector in the test body, so a new one needs
// its own branch there.
INSTANTIATE_TEST_SUITE_P(Cuts, CutEntry, ::testing::Values("Nothing", "InVarint", "InChecksum", "InGraph"),
                         [](const auto& info) { return std::string(info.param); });

// A string field of the graph set to bytes that are not UTF-8.
struct Utf8Case {
  const char* name;
  // Puts the given string into one string field of the graph; the test passes the placeholder, not
  // the bad bytes.
  std::function<void(tensorflow::TrackableObjectGraph&, const std::string&)> set;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class NonUtf8String : public ObjectGraph, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(NonUtf8String, FailsWithPeriod) {
  const google::protobuf::LogSilencer quiet;  // the parser logs the bad field
  BundleWriter writer;
  // Gives node 0 its attribute 0, which three of the setters change in place.
  writer.addVariable("v", tensorflow::DT_FLOAT, {1}, "vvvv");
  // A placeholder of the same length, replaced in the serialized bytes,
  // so that no UTF-8 check on the writing side comes into play.
  const std::string placeholder = "@@@@";
  GetParam().set(writer.graph(), placeholder);
  std::string serialized = writer.graph().SerializeAsString();
  const std::size_t at = serialized.find(placeholder);
  ASSERT_NE(at, std::string::npos);
  // Equal lengths keep the length prefixes of the field and its enclosing messages right, so only
  // the encoding is bad: \xc3 calls for a continuation byte, and \x28 is none.
  serialized.replace(at, placeholder.size(), "\xc3\x28\xa0\xa1");
  // Wrapped after the replacement, so the wrapper is built from the final bytes.
  writer.setGraphPayload(BundleWriter::stringTensor(serialized));
  EXPECT_EQ(failure(writer), kMalformedGraph);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NonUtf8String,
    ::testing::Values(
        Utf8Case{"AttributeName", [](auto& g, const std::string& s) { g.mutable_nodes(0)->mutable_attributes(0)->set_name(s); }},
        Utf8Case{"FullName", [](auto& g, const std::string& s) { g.mutable_nodes(0)->mutable_attributes(0)->set_full_name(s); }},
        Utf8Case{"CheckpointKey",
                 [](auto& g, const std::string& s) { g.mutable_nodes(0)->mutable_attributes(0)->set_checkpoint_key(s); }},
        Utf8Case{"ChildLocalName", [](auto& g, const std::string& s) { g.mutable_nodes(0)->add_children()->set_local_name(s); }},
        Utf8Case{"SlotName", [](auto& g, const std::string& s) { g.mutable_nodes(0)->add_slot_variables()->set_slot_name(s); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectGraph, ShardOutOfRangeFails) {
  // The nearest values on either side of the valid range: with one shard, only 0 is allowed.
  for (const std::int32_t shard : {-1, 1}) {
    BundleWriter writer;
    writer.setGraphShard(shard);
    EXPECT_EQ(failure(writer), "Data shard " + std::to_string(shard) + " is out of range for shard count 1");
  }
}

TEST_F(ObjectGraph, MissingShardFails) {
  BundleWriter writer;
  writer.omitShardFile(0);
  EXPECT_EQ(failure(writer), "Cannot open data shard " + shardPath(0, 1));
}

TEST_F(ObjectGraph, ShortShardFails) {
  BundleWriter writer;
  // The same payload that the writer stores for its graph, built here to learn its size.
  const std::string payload = BundleWriter::stringTensor(writer.graph().SerializeAsString());
  // One missing byte is enough: the read must deliver the entry's full size or fail.
  writer.cutShardFile(0, payload.size() - 1);
  EXPECT_EQ(failure(writer),
            "Cannot read " + std::to_string(payload.size()) + " bytes at offset 0 from data shard " + shardPath(0, 1));
}

TEST_F(ObjectGraph, LongLengthPrefixesAreReadInFull) {
  // The smallest lengths whose varints take two and three bytes: 128 is 2^7 and 16384 is 2^14.
  for (const std::size_t size : {std::size_t{128}, std::size_t{16384}}) {
    BundleWriter writer = graphOfAtLeast(size);
    const std::int32_t last = writer.graph().nodes_size() - 1;
    CheckpointReader reader(write(writer));
    VariableData variable;
    // The variable sits in the last node, so reading it shows that the graph was parsed to its
    // end.
    ASSERT_TRUE(reader.readVariable(last, variable)) << size;
    EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), fixtures::bytesOf(std::vector<float>{1, 2}));
  }
}

TEST_F(ObjectGraph, ChecksumBytesAreSkippedAndTrailingBytesIgnored) {
  BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {1}, "vvvv");
  const std::string serialized = writer.graph().SerializeAsString();
  // The length covers the graph alone, so the parse must stop there although the entry goes on.
  writer.setGraphPayload(varint(serialized.size()) + kChecksum + serialized + "\x0a\x05trailing");
  CheckpointReader reader(write(writer));
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), "vvvv");
}

TEST_F(ObjectGraph, GraphWithoutNodesOpensAndHasNoVariables) {
  BundleWriter writer;
  // Zero bytes are a valid empty protobuf message. The checksum bytes must still be there: the
  // NoChecksum case above has the same length prefix without them and fails.
  writer.setGraphPayload(varint(0) + kChecksum);
  CheckpointReader reader(write(writer));
  // In an empty graph even node 0 is past the end. An index outside the graph gives false, not an
  // exception.
  for (const std::int32_t node : {0, -1, 1}) {
    VariableData variable;
    EXPECT_FALSE(reader.readVariable(node, variable)) << node;
  }
}

}  // namespace

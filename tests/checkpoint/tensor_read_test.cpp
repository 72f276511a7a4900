// Reading one tensor: its entry, its bytes from the data shard, its shape
// and dtype, and the failures of the shard read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "checkpoint/checkpoint_reader.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/open_files.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"
#include "tests/support/child_process.h"

namespace {

using fixtures::BundleWriter;
using fixtures::TempFolder;

// Passes the length explicitly, so zero bytes inside the tensor do not end the string. The
// overload in fixtures turns a vector of numbers into the bytes to expect.
std::string bytesOf(const VariableData& variable) {
  return std::string(variable.data.data(), variable.data.size());
}

// A folder with the index path model.index in it.
class TensorRead : public ::testing::Test {
 protected:
  std::string indexPath() const { return folder.file("model.index"); }
  std::string shardPath(int shard, int count) const {
    return BundleWriter::shardFileName(indexPath(), shard, count);
  }

  TempFolder folder;
};

TEST_F(TensorRead, FloatAndDoubleVariablesFromTwoShards) {
  const std::vector<float> kernel = {1, 2, 3, 4, 5, 6};
  const std::vector<double> bias = {0.5, -0.25};
  BundleWriter writer;
  writer.header().set_num_shards(2);
  // The last argument puts the data in shard 1, while the graph stays in shard 0. The kernel takes
  // 24 bytes there, so the bias that follows it also tests a read from an offset other than zero.
  // The returned node index is what readVariable takes.
  const std::int32_t kernelNode =
      writer.addVariable("dense/kernel", tensorflow::DT_FLOAT, {2, 3}, fixtures::bytesOf(kernel), 1);
  const std::int32_t biasNode = writer.addVariable("dense/bias", tensorflow::DT_DOUBLE, {2}, fixtures::bytesOf(bias), 1);
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  VariableData k;
  ASSERT_TRUE(reader.readVariable(kernelNode, k));
  EXPECT_EQ(k.dtype, tensorflow::DT_FLOAT);
  EXPECT_EQ(k.shape, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(bytesOf(k), fixtures::bytesOf(kernel));

  VariableData b;
  ASSERT_TRUE(reader.readVariable(biasNode, b));
  EXPECT_EQ(b.dtype, tensorflow::DT_DOUBLE);
  EXPECT_EQ(b.shape, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(bytesOf(b), fixtures::bytesOf(bias));
}

TEST_F(TensorRead, DtypeIsPassedOnUnchanged) {
  // Mixes known types with numbers such as 1000 and -5 that name no type. The reader must neither
  // refuse nor map them; judging a dtype is left to its caller.
  const std::vector<std::int32_t> dtypes = {
      0, tensorflow::DT_INT32, tensorflow::DT_STRING, tensorflow::DT_INT64, 23, 1000, -5};
  BundleWriter writer;
  for (std::size_t i = 0; i < dtypes.size(); ++i) {
    // Variables get node indexes in the order they are added, so t0 is node 0 and the loop below
    // can use i for both. The four bytes do not fit an element of each of these types, and the
    // read must not mind.
    writer.addVariable("t" + std::to_string(i), dtypes[i], {1}, "abcd");
  }
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  for (std::size_t i = 0; i < dtypes.size(); ++i) {
    VariableData variable;
    ASSERT_TRUE(reader.readVariable(static_cast<std::int32_t>(i), variable));
    EXPECT_EQ(variable.dtype, dtypes[i]);
    EXPECT_EQ(bytesOf(variable), "abcd");
  }
}

TEST_F(TensorRead, DimensionsKeepTheirLow32Bits) {
  BundleWriter writer;
  // 4294967297 is 2^32 + 1 and keeps 1; 2147483648 is 2^31, whose bit pattern is INT_MIN as a
  // signed 32-bit number; -1 stays -1. The data is empty although the shape is not, so the read
  // must not check one against the other.
  writer.addVariable("t", tensorflow::DT_FLOAT, {4294967297LL, 2147483648LL, -1}, "");
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(variable.shape, (std::vector<std::int32_t>{1, INT_MIN, -1}));
}

TEST_F(TensorRead, EntryWithoutShapeIsAScalar) {
  BundleWriter writer;
  writer.addVariable("t", tensorflow::DT_FLOAT, {}, fixtures::bytesOf(std::vector<float>{7}));
  writer.addVariable("u", tensorflow::DT_FLOAT, {5}, fixtures::bytesOf(std::vector<float>{8}));
  // "u" is first given one dimension and then loses its shape field, whereas "t" is written with
  // no dimensions. Both must come back with an empty shape, not as an error.
  writer.entry("u").clear_shape();
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  for (const std::int32_t node : {0, 1}) {
    VariableData variable;
    ASSERT_TRUE(reader.readVariable(node, variable));
    EXPECT_TRUE(variable.shape.empty()) << node;
    EXPECT_EQ(variable.data.size(), sizeof(float)) << node;
  }
}

TEST_F(TensorRead, SizeZeroGivesAnEmptyBuffer) {
  const std::vector<std::vector<std::int64_t>> shapes = {{0}, {3, 0}};
  BundleWriter writer;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    writer.addVariable("t" + std::to_string(i), tensorflow::DT_FLOAT, shapes[i], "");
  }
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    VariableData variable;
    ASSERT_TRUE(reader.readVariable(static_cast<std::int32_t>(i), variable));
    // A buffer of size zero must still count as present. That tells an empty tensor that was read
    // from a variable that was never filled, which BadEntry below expects to test false.
    EXPECT_TRUE(variable.data) << i;
    EXPECT_EQ(variable.data.size(), 0u) << i;
    // The iterator pair converts the 64-bit dimensions to the 32-bit ones the reader returns.
    EXPECT_EQ(variable.shape, std::vector<std::int32_t>(shapes[i].begin(), shapes[i].end())) << i;
  }
}

TEST_F(TensorRead, BytesComeBackAsStoredWhateverTheChecksum) {
  BundleWriter writer;
  writer.addVariable("t", tensorflow::DT_FLOAT, {2}, "\x01\x02\x03\x04\x05\x06\x07\x08");
  // Flips all 32 bits, so the stored value is certain to differ from the one the writer put there.
  writer.entry("t").set_crc32c(writer.entry("t").crc32c() ^ 0xffffffffu);
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(bytesOf(variable), "\x01\x02\x03\x04\x05\x06\x07\x08");
}

TEST_F(TensorRead, TwoReadsFromOneShardEachOpenAndCloseIt) {
  BundleWriter writer;
  writer.addVariable("a", tensorflow::DT_FLOAT, {1}, "aaaa");
  writer.addVariable("b", tensorflow::DT_FLOAT, {2}, "bbbbbbbb");
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  const int held = fixtures::openFiles(folder.path()).total();  // the index alone
  VariableData a;
  ASSERT_TRUE(reader.readVariable(0, a));
  // Back to the count from before the read: the shard was closed again although `a` still holds
  // its data.
  EXPECT_EQ(fixtures::openFiles(folder.path()).total(), held);
  VariableData b;
  ASSERT_TRUE(reader.readVariable(1, b));
  EXPECT_EQ(fixtures::openFiles(folder.path()).total(), held);
  // Compared only after the second read, so a buffer shared between reads would show up here as
  // changed bytes.
  EXPECT_EQ(bytesOf(a), "aaaa");
  EXPECT_EQ(bytesOf(b), "bbbbbbbb");
}

// A change to the entry of variable "bad" (node 1) and the run-time error
// text its read must end in; variable "good" (node 0) lies in the same shard
// and must be read fine afterwards.
struct BadEntryCase {
  const char* name;
  std::function<void(tensorflow::BundleEntryProto&)> edit;
  // A function rather than a string, because the shard's path lies in the test's own folder, which
  // does not exist yet when the parameters are built.
  std::function<std::string(const std::string& shard)> text;
};

void PrintTo(const BadEntryCase& c, std::ostream* os) { *os << c.name; }

class BadEntry : public TensorRead, public ::testing::WithParamInterface<BadEntryCase> {};

TEST_P(BadEntry, FailsWithRuntimeErrorAndTheReaderStaysUsable) {
  BundleWriter writer;
  writer.header().set_num_shards(2);
  // Both in shard 1, which holds nothing else; the graph is in shard 0.
  writer.addVariable("good", tensorflow::DT_FLOAT, {1}, "gggg", 1);
  writer.addVariable("bad", tensorflow::DT_FLOAT, {1}, "bbbb", 1);
  // The edit must come before the write, which puts the entries into the index.
  GetParam().edit(writer.entry("bad"));
  // The name of shard 2 of 2 exists, so a reader that opened it would succeed.
  writer.appendToShard(2, std::string(64, 'x'));
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  // The count with only the reader open; a failed read must return to it, or it has leaked the
  // shard.
  const int held = fixtures::openFiles(folder.path()).total();
  VariableData bad;
  EXPECT_EQ(errorText<std::runtime_error>([&] { reader.readVariable(1, bad); }), GetParam().text(shardPath(1, 2)));
  // A failed read leaves the caller's variable without a buffer, so no partly read data can be
  // taken for a tensor.
  EXPECT_FALSE(bad.data);
  EXPECT_EQ(fixtures::openFiles(folder.path()).total(), held);

  VariableData good;
  ASSERT_TRUE(reader.readVariable(0, good));
  EXPECT_EQ(bytesOf(good), "gggg");
}

// Fits a message that does not name the shard into the type of BadEntryCase::text. The lambda
// keeps its own copy, since it outlives the parameter.
std::function<std::string(const std::string&)> fixedText(std::string text) {
  return [text](const std::string&) { return text; };
}

// Shard 1 holds eight bytes: "good" at 0 to 3 and "bad" at 4 to 7. Five bytes from offset 4 would
// end at 9, one past the end; offset 100 starts beyond it, and -4 lies before the start. The text
// repeats offset and size as the entry gives them, sign included.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadEntry,
    ::testing::Values(
        // Out of range: an absurd size shows that nothing is allocated first.
        BadEntryCase{"ShardMinusOne",
                     [](auto& e) {
                       e.set_shard_id(-1);
                       e.set_size(INT64_MAX);
                     },
                     fixedText("Data shard -1 is out of range for shard count 2")},
        BadEntryCase{"ShardEqualToCount",
                     [](auto& e) {
                       // Shard numbers start at 0, so the count itself is the first one out of
                       // range.
                       e.set_shard_id(2);
                       e.set_size(INT64_MAX);
                     },
                     fixedText("Data shard 2 is out of range for shard count 2")},
        BadEntryCase{"EndsPastTheShard", [](auto& e) { e.set_size(5); },
                     [](const std::string& shard) { return "Cannot read 5 bytes at offset 4 from data shard " + shard; }},
        BadEntryCase{"StartsPastTheShard", [](auto& e) { e.set_offset(100); },
                     [](const std::string& shard) { return "Cannot read 4 bytes at offset 100 from data shard " + shard; }},
        BadEntryCase{"NegativeOffset", [](auto& e) { e.set_offset(-4); },
                     [](const std::string& shard) { return "Cannot read 4 bytes at offset -4 from data shard " + shard; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A shard that is missing or no regular file cannot be opened, and nothing
// waits: a FIFO in its place would block an ordinary open for ever.
TEST_F(TensorRead, AShardThatIsNoRegularFileCannotBeOpened) {
  const struct {
    const char* name;
    // Puts something, or nothing, at the shard's path. The device link matters because /dev/zero
    // opens and delivers as many bytes as asked for, so a reader that ignored the kind of file
    // would succeed.
    std::function<void(const std::string& shard)> make;
  } cases[] = {
      {"missing", [](const std::string&) {}},
      {"folder", [](const std::string& shard) { std::filesystem::create_directory(shard); }},
      {"FIFO", [](const std::string& shard) { ASSERT_EQ(mkfifo(shard.c_str(), 0600), 0); }},
      {"link to a device", [](const std::string& shard) { std::filesystem::create_symlink("/dev/zero", shard); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BundleWriter writer;
    writer.header().set_num_shards(2);
    writer.addVariable("v", tensorflow::DT_FLOAT, {1}, "vvvv", 1);
    writer.omitShardFile(1);
    writer.write(indexPath());
    // The folder is shared by all passes, so what the previous one made is still here. For a link
    // this removes the link and not its target, and a path that does not exist is no error.
    std::filesystem::remove(shardPath(1, 2));
    // Comes after the write, so the writer never meets the folder, FIFO or link.
    c.make(shardPath(1, 2));

    // Opens without trouble, since the graph is in shard 0. The bad shard matters only once the
    // variable is read.
    CheckpointReader reader(indexPath());
    // In a child, so that a read stuck on the FIFO fails the test instead of hanging it.
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      VariableData variable;
      const std::string text = errorText<std::runtime_error>([&] { reader.readVariable(0, variable); });
      return text == "Cannot open data shard " + shardPath(1, 2) ? 0 : 1;
    }, 10);
    EXPECT_TRUE(end.exited && end.code == 0) << end.describe();
  }
}

TEST_F(TensorRead, SizeThatCannotBeAllocatedIsAnAllocationFailure) {
  // As an unsigned 64-bit size, -1 is 2^64 - 1 and INT64_MIN is 2^63, so the negative sizes are as
  // impossible to allocate as INT64_MAX. They end in std::bad_alloc and not in the "Cannot read"
  // text of the cases above.
  for (const std::int64_t size : {std::int64_t{-1}, std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}}) {
    BundleWriter writer;
    writer.addVariable("good", tensorflow::DT_FLOAT, {1}, "gggg");
    writer.addVariable("huge", tensorflow::DT_FLOAT, {1}, "hhhh");
    writer.entry("huge").set_size(size);
    writer.write(indexPath());

    CheckpointReader reader(indexPath());
    const int held = fixtures::openFiles(folder.path()).total();
    VariableData huge;
    // The text is dropped, because what() of std::bad_alloc differs between standard libraries;
    // the exception's type is what counts.
    errorText<std::bad_alloc>([&] { reader.readVariable(1, huge); });
    EXPECT_EQ(fixtures::openFiles(folder.path()).total(), held) << size;
    VariableData good;
    // The reader must survive the failed allocation: the same object still reads the other
    // variable.
    ASSERT_TRUE(reader.readVariable(0, good)) << size;
    EXPECT_EQ(bytesOf(good), "gggg") << size;
  }
}

// The variable's checkpoint key: a missing entry and one that does not parse
// end in the lookup's errors, not in a false answer.
TEST_F(TensorRead, KeyWithoutEntryFailsAlsoWhenLaterKeysExist) {
  BundleWriter writer;
  writer.addVariable("kernel_1", tensorflow::DT_FLOAT, {1}, "kkkk");
  // Changes the key in the graph only; the entry stays under "kernel_1", which sorts right after
  // "kernel". A lookup that took the nearest later key would return the wrong tensor's bytes.
  writer.graph().mutable_nodes(0)->mutable_attributes(0)->set_checkpoint_key("kernel");
  writer.write(indexPath());

  // Opening succeeds: a variable's key is looked up only when that variable is read, so the error
  // belongs to readVariable.
  CheckpointReader reader(indexPath());
  VariableData variable;
  EXPECT_EQ(errorText<std::runtime_error>([&] { reader.readVariable(0, variable); }), "Entry not found");
}

TEST_F(TensorRead, EntryThatDoesNotParseFails) {
  BundleWriter writer;
  writer.addVariable("kernel", tensorflow::DT_FLOAT, {1}, "kkkk");
  // Takes the place of the entry that addVariable made under this key, with a varint that never
  // ends. The header and the graph stay intact, so only the read can fail.
  writer.putRaw("kernel", "\x08\xff");
  writer.write(indexPath());

  CheckpointReader reader(indexPath());
  VariableData variable;
  // The same text, without a period, as for a graph entry that does not parse during construction.
  EXPECT_EQ(errorText<std::runtime_error>([&] { reader.readVariable(0, variable); }),
            "An unexpected message was found");
}

}  // namespace

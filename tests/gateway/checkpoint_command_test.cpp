#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <leveldb/env.h>
#include <leveldb/status.h>

#include "files/regular_file.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/open_files.h"
#include "fixtures/raw_table.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "rq_standin/legacy_error_log.hpp"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/support/child_process.h"
#include "veldra/data/TypedArray.hpp"
#include "veldra/data/diagnostics.hpp"

using pelgrin_host::CallResult;
using pelgrin_host::charArray;
using pelgrin_host::doubleArray;
using veldra::data::Array;
using veldra::data::ArrayDims;
using veldra::data::ArrayType;
using veldra::data::TypedArray;

namespace {

constexpr char kInvalidId[] = "tarn_cnn_dravolt:dra_volt:SavedModelInvalid";
constexpr char kUnsupportedId[] = "tarn_cnn_dravolt:dra_volt:UnsupportedVariableDataType";

class CheckpointCommand : public ::testing::Test {
 protected:
  // Writes the checkpoint as model.ckpt.index in the test's folder.
  std::string write(const fixtures::BundleWriter& writer) {
    const std::string index = dir.file("model.ckpt.index");
    writer.write(index);
    return index;
  }

  CallResult read(const std::string& index, const Array& node, int outputSlots = 2) {
    return host.call({charArray("checkpoint"), charArray(index), node}, outputSlots);
  }
  CallResult read(const std::string& index, double node, int outputSlots = 2) {
    return read(index, doubleArray({node}), outputSlots);
  }

  // The user error that a failed call raised, by its error identifier.
  static void expectUserError(const CallResult& result, const char* identifier) {
    EXPECT_EQ(result.outputCallbacks, 0);
    EXPECT_EQ(result.errorCallbacks, 1);
    EXPECT_EQ(result.errorId, "");
    EXPECT_EQ(result.identifier(), identifier) << result.errorText;
  }

  // A failure that is no user error, with its text.
  static void expectFailure(const CallResult& result, const std::string& text) {
    EXPECT_EQ(result.outputCallbacks, 0);
    EXPECT_EQ(result.errorCallbacks, 1);
    EXPECT_EQ(result.errorText, text);
    EXPECT_EQ(result.identifier(), "");
  }

  pelgrin_host::Host host;
  fixtures::TempFolder dir;
};

template <typename T>
std::vector<T> elementsOf(const Array& array) {
  const TypedArray<T> typed(array);
  return std::vector<T>(typed.cbegin(), typed.cend());
}

std::uint64_t ndimsOf(const CallResult& result) { return TypedArray<std::uint64_t>(result.outputs.at(1))[0]; }

std::vector<float> iota(std::size_t n) {
  std::vector<float> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(i) + 0.5f;
  return values;
}

// While it exists, notes at each user error that the array runtime's error
// routine receives (the moment of the raise, before the exception is
// thrown) how many files under `folder` are open and how many arrays live.
class RaiseWatch {
 public:
  struct AtRaise {
    int openFiles;
    std::size_t liveArrays;
  };

  explicit RaiseWatch(const std::string& folder) {
    rq_standin::setLegacyErrorHook([this, folder](const foundation::core::except::IUserException&) {
      seen_.push_back({fixtures::openFiles(folder).total(), veldra::data::liveArrayCount()});
    });
  }
  RaiseWatch(const RaiseWatch&) = delete;
  RaiseWatch& operator=(const RaiseWatch&) = delete;
  ~RaiseWatch() { rq_standin::setLegacyErrorHook(nullptr); }

  // What the raises since the last call saw, oldest first.
  std::vector<AtRaise> take() { return std::exchange(seen_, {}); }

 private:
  std::vector<AtRaise> seen_;
};

}  // namespace

TEST_F(CheckpointCommand, ShapesComeBackReversedWithTheElementsInStoredOrder) {
  const struct {
    const char* name;
    std::vector<std::int64_t> shape;
    ArrayDims dims;
    std::size_t count;
  } cases[] = {
      {"scalar", {}, {1, 1}, 1},
      {"vector", {5}, {5}, 5},
      {"matrix", {2, 3}, {3, 2}, 6},
      {"3-D", {2, 3, 4}, {4, 3, 2}, 24},
      {"zero rows", {0, 3}, {3, 0}, 0},
  };
  fixtures::BundleWriter writer;
  for (const auto& c : cases) {
    writer.addVariable(c.name, tensorflow::DT_FLOAT, c.shape, fixtures::bytesOf(iota(c.count)));
  }
  const std::string index = write(writer);

  for (std::size_t node = 0; node < std::size(cases); ++node) {
    const auto& c = cases[node];
    SCOPED_TRACE(c.name);
    const CallResult result = read(index, static_cast<double>(node));
    ASSERT_TRUE(result.ok()) << result.errorText;
    ASSERT_EQ(result.outputs.size(), 2u);
    EXPECT_EQ(result.outputs[0].getType(), ArrayType::SINGLE);
    EXPECT_EQ(result.outputs[0].getDimensions(), c.dims);
    EXPECT_EQ(elementsOf<float>(result.outputs[0]), iota(c.count));
    EXPECT_EQ(ndimsOf(result), c.shape.size());
  }
}

TEST_F(CheckpointCommand, ADoubleMatrixComesBackTransposed) {
  // Rows {1 2 3} and {4 5 6}, stored row after row.
  const std::vector<double> stored = {1, 2, 3, 4, 5, 6};
  fixtures::BundleWriter writer;
  writer.addVariable("w", tensorflow::DT_DOUBLE, {2, 3}, fixtures::bytesOf(stored));
  const CallResult result = read(write(writer), 0);
  ASSERT_TRUE(result.ok()) << result.errorText;
  EXPECT_EQ(result.outputs[0].getType(), ArrayType::DOUBLE);
  ASSERT_EQ(result.outputs[0].getDimensions(), (ArrayDims{3, 2}));
  // First index fastest: column j of the 3 by 2 result is row j of the tensor.
  const std::vector<double> elements = elementsOf<double>(result.outputs[0]);
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t column = 0; column < 3; ++column) {
      EXPECT_EQ(elements[column + 3 * row], stored[row * 3 + column]);
    }
  }
  EXPECT_EQ(ndimsOf(result), 2u);
}

TEST_F(CheckpointCommand, NodeNumbersAreTruncatedAndNonsenseNamesNoNode) {
  fixtures::BundleWriter writer;
  for (int i = 0; i < 4; ++i) {
    writer.addVariable("v" + std::to_string(i), tensorflow::DT_FLOAT, {},
                       fixtures::bytesOf(std::vector<float>{float(i)}));
  }
  const std::string index = write(writer);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Array node;
    float value;  // the node's value, or -1 for SavedModelInvalid
  } cases[] = {
      {doubleArray({2.9}), 2},          {doubleArray({-0.9}), 0},
      {doubleArray({3, 7}), 3},         {doubleArray({3.999999}), 3},
      {doubleArray({std::nan("")}), -1}, {doubleArray({1e10}), -1},
      {doubleArray({inf}), -1},         {doubleArray({-inf}), -1},
      {doubleArray({-1}), -1},          {doubleArray({4}), -1},
      {doubleArray({-2147483648.0}), -1}, {doubleArray({4294967296.0 + 2}), -1},
  };
  for (const auto& c : cases) {
    const double node = TypedArray<double>(c.node)[0];
    SCOPED_TRACE(node);
    const CallResult result = read(index, c.node);
    if (c.value < 0) {
      expectUserError(result, kInvalidId);
    } else {
      ASSERT_TRUE(result.ok()) << result.errorText;
      EXPECT_EQ(elementsOf<float>(result.outputs[0]), std::vector<float>{c.value});
    }
  }
}

TEST_F(CheckpointCommand, TheNodeInputIsReadOnlyAfterTheCheckpointOpened) {
  fixtures::BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {}, fixtures::bytesOf(std::vector<float>{1}));
  const std::string index = write(writer);
  expectFailure(read(index, pelgrin_host::int32Array({0})), "Can't convert the Array to this TypedArray");
  expectFailure(host.call({charArray("checkpoint"), charArray(index)}, 2), "ArgumentList index out of range.");
  const CallResult empty = read(index, doubleArray({}));
  EXPECT_EQ(empty.errorCallbacks, 1);
  EXPECT_EQ(empty.identifier(), "");
  EXPECT_FALSE(empty.errorText.empty());

  // Without an index the reader's own failure comes first, with LevelDB's text.
  const std::string missing = dir.file("missing.index");
  leveldb::RandomAccessFile* file = nullptr;
  const std::string leveldbText = leveldb::Env::Default()->NewRandomAccessFile(missing, &file).ToString();
  expectFailure(host.call({charArray("checkpoint"), charArray(missing)}, 2), leveldbText);
  expectFailure(read(missing, pelgrin_host::int32Array({0})), leveldbText);
}

TEST_F(CheckpointCommand, TheReadersOwnFailuresReachTheHostUnmapped) {
  fixtures::BundleWriter noGraph;
  noGraph.omitGraph();
  expectFailure(read(write(noGraph), 0), "Entry not found");

  fixtures::BundleWriter badGraph;
  badGraph.setGraphPayload(fixtures::varint(50) + "abcd" + "short");
  expectFailure(read(write(badGraph), 0), "An unexpected message was found.");

  fixtures::BundleWriter negativeShards;
  negativeShards.header().set_num_shards(-1);
  expectFailure(read(write(negativeShards), 0), "vector too long");
}

TEST_F(CheckpointCommand, NodesThatGiveNoVariableRaiseSavedModelInvalid) {
  fixtures::BundleWriter writer;
  writer.graph().add_nodes();                                   // 0: no attributes
  writer.addVariable("missing", tensorflow::DT_FLOAT, {}, "");      // 1: its entry is removed below
  writer.putRaw("missing", "\xff\xff");                         //    ... and replaced by junk
  writer.addVariable("outside", tensorflow::DT_FLOAT, {4}, "");     // 2: its bytes lie past the shard
  writer.entry("outside").set_offset(1 << 20);
  writer.entry("outside").set_size(16);
  const std::string index = write(writer);
  for (double node : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(node);
    expectUserError(read(index, node), kInvalidId);
  }
}

TEST_F(CheckpointCommand, OnlyFloatAndDoubleVariablesAreReturned) {
  fixtures::BundleWriter writer;
  for (std::int32_t dtype : {0, 3, 9, 19, -1, 1000}) {
    writer.addVariable("t" + std::to_string(dtype), dtype, {2}, std::string(8, '\0'));
  }
  const std::string index = write(writer);
  for (int node = 0; node < 6; ++node) {
    SCOPED_TRACE(node);
    expectUserError(read(index, node), kUnsupportedId);
  }
}

// The reader is released before the user error is raised when the node is
// no variable, when the query fails with a run-time error and for another
// data type: at the raise no file of the checkpoint is open any more.
TEST_F(CheckpointCommand, TheReaderIsReleasedBeforeTheRaise) {
  fixtures::BundleWriter writer;
  writer.graph().add_nodes();                                             // 0: no attributes
  writer.addVariable("junk", tensorflow::DT_FLOAT, {}, "");               // 1: its entry does not parse
  writer.putRaw("junk", "\xff\xff");
  writer.addVariable("outside", tensorflow::DT_FLOAT, {4}, "");           // 2: its bytes lie past the shard
  writer.entry("outside").set_offset(1 << 20);
  writer.entry("outside").set_size(16);
  writer.addVariable("int32", tensorflow::DT_INT32, {2}, std::string(8, '\0'));  // 3
  writer.addVariable("short", tensorflow::DT_FLOAT, {3}, fixtures::bytesOf(iota(2)));  // 4
  const std::string index = write(writer);
  const struct {
    const char* name;
    double node;
    const char* identifier;
  } cases[] = {
      {"no attributes", 0, kInvalidId},
      {"no such node", 5, kInvalidId},
      {"entry that does not parse", 1, kInvalidId},
      {"bytes past the shard", 2, kInvalidId},
      {"another data type", 3, kUnsupportedId},
  };
  RaiseWatch watch(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectUserError(read(index, c.node), c.identifier);
    const std::vector<RaiseWatch::AtRaise> raises = watch.take();
    ASSERT_EQ(raises.size(), 1u);
    EXPECT_EQ(raises[0].openFiles, 0);
  }

  // Stored bytes too short for the shape are found with the reader still
  // held, and the count at the raise sees its index.
  expectUserError(read(index, 4), kInvalidId);
  const std::vector<RaiseWatch::AtRaise> raises = watch.take();
  ASSERT_EQ(raises.size(), 1u);
  EXPECT_GT(raises[0].openFiles, 0);
}

// The data type is tested before any array is made: at the raise of
// UnsupportedVariableDataType the arrays alive are the call's inputs (made
// by the caller) and the adapter's default output arrays, one per slot,
// whatever the number of slots (none included: the road has not reached
// the outputs).
TEST_F(CheckpointCommand, NoArrayIsMadeBeforeTheDataTypeTest) {
  fixtures::BundleWriter writer;
  // Enough bytes for a float or double array of the shape.
  for (const std::int32_t dtype : {tensorflow::DT_INT32, tensorflow::DT_INT64, tensorflow::DT_INVALID}) {
    writer.addVariable("t" + std::to_string(dtype), dtype, {2}, std::string(16, '\0'));
  }
  const std::string index = write(writer);
  RaiseWatch watch(dir.path());
  for (int node = 0; node < 3; ++node) {
    for (const int slots : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "node " << node << ", " << slots << " slots");
      const std::vector<Array> inputs = {charArray("checkpoint"), charArray(index), doubleArray({double(node)})};
      const std::size_t before = veldra::data::liveArrayCount();
      expectUserError(host.call(inputs, slots), kUnsupportedId);
      const std::vector<RaiseWatch::AtRaise> raises = watch.take();
      ASSERT_EQ(raises.size(), 1u);
      EXPECT_EQ(raises[0].liveArrays, before + static_cast<std::size_t>(slots));
    }
  }
}

TEST_F(CheckpointCommand, StoredBytesMustCoverTheShape) {
  fixtures::BundleWriter writer;
  writer.addVariable("short", tensorflow::DT_FLOAT, {3}, fixtures::bytesOf(iota(2)));
  writer.addVariable("long", tensorflow::DT_DOUBLE, {2}, fixtures::bytesOf(std::vector<double>{1, 2, 3}));
  writer.addVariable("huge", tensorflow::DT_FLOAT, {2147483647, 2147483647}, fixtures::bytesOf(iota(1)));
  writer.addVariable("negative", tensorflow::DT_FLOAT, {-1}, fixtures::bytesOf(iota(1)));
  writer.addVariable("empty but negative", tensorflow::DT_FLOAT, {-1, 0}, "");
  const std::string index = write(writer);

  expectUserError(read(index, 0), kInvalidId);
  const CallResult longer = read(index, 1);
  ASSERT_TRUE(longer.ok()) << longer.errorText;
  EXPECT_EQ(elementsOf<double>(longer.outputs[0]), (std::vector<double>{1, 2}));
  // Dimensions the host cannot hold are refused by the array layer.
  for (double node : {2.0, 3.0, 4.0}) {
    const CallResult refused = read(index, node);
    EXPECT_EQ(refused.errorCallbacks, 1);
    EXPECT_EQ(refused.errorText, "Array dimensions exceed the maximum array size.");
  }
}

TEST_F(CheckpointCommand, AnEntrySizeThatCannotBeAllocatedIsNoUserError) {
  fixtures::BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {1}, "abcd");
  writer.entry("v").set_size(-8);
  expectFailure(read(write(writer), 0), "std::bad_alloc");
}

TEST_F(CheckpointCommand, BothResultsNeedTheirSlot) {
  fixtures::BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {2}, fixtures::bytesOf(iota(2)));
  const std::string index = write(writer);
  for (int slots : {0, 1}) {
    SCOPED_TRACE(slots);
    expectFailure(read(index, 0, slots), "ArgumentList index out of range.");
  }
  const CallResult three = read(index, 0, 3);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three.outputs[2].getNumberOfElements(), 0u);
}

TEST_F(CheckpointCommand, EveryCallClosesTheFilesItOpened) {
  fixtures::BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {2}, fixtures::bytesOf(iota(2)));
  writer.addVariable("i", tensorflow::DT_INT32, {2}, fixtures::bytesOf(iota(2)));
  writer.graph().add_nodes();
  writer.addVariable("junk", tensorflow::DT_FLOAT, {}, "");
  writer.putRaw("junk", "\xff\xff");
  const std::string index = write(writer);
  // Descriptors and mappings alike: a file may be held by either.
  const fixtures::OpenFiles before = fixtures::openFiles();
  for (double node : {0.0, 1.0, 2.0, 3.0, -1.0}) {
    read(index, node);
    read(index, node, 1);
    read(index, pelgrin_host::int32Array({0}));
    EXPECT_EQ(fixtures::openFiles(dir.path()).total(), 0) << node;
    EXPECT_EQ(fixtures::openFiles().descriptors, before.descriptors) << node;
    EXPECT_EQ(fixtures::openFiles().mappings, before.mappings) << node;
  }
}

// Only regular files are opened, at once: a FIFO as the index or as a data
// shard would block an ordinary open for ever, and a path is taken whole,
// never as the text before a NUL (which here names a valid index).
TEST_F(CheckpointCommand, PathsThatNameNoRegularFileFailAtOnce) {
  fixtures::BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {}, fixtures::bytesOf(std::vector<float>{1}));
  const std::string index = write(writer);
  ASSERT_TRUE(read(index, 0).ok());
  const std::string fifoIndex = dir.file("fifo.index");
  ASSERT_EQ(mkfifo(fifoIndex.c_str(), 0600), 0);
  fixtures::BundleWriter fifoShardWriter;
  const std::string fifoShardIndex = dir.file("fifo_shard.index");
  fifoShardWriter.omitShardFile(0);
  fifoShardWriter.write(fifoShardIndex);
  const std::string fifoShard = fixtures::BundleWriter::shardFileName(fifoShardIndex, 0, 1);
  ASSERT_EQ(mkfifo(fifoShard.c_str(), 0600), 0);

  const std::string nul(1, '\0');
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {fifoIndex, leveldb::Status::IOError(fifoIndex, "Not a regular file").ToString()},
      {dir.path(), leveldb::Status::IOError(dir.path(), "Is a directory").ToString()},
      {index + nul + ".y", leveldb::Status::IOError(index + "\\0.y", "Path holds a NUL character").ToString()},
      {fifoShardIndex, "Cannot open data shard " + fifoShard},
  };
  for (const auto& c : cases) {
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      const CallResult result = read(c.path, 0);
      if (result.errorCallbacks == 1 && result.errorText == c.text && result.identifier().empty()) return 0;
      std::fprintf(stderr, "got \"%s\"\n", result.errorText.c_str());
      return 1;
    }, 10);
    EXPECT_TRUE(end.exited && end.code == 0) << files::shownPath(c.path) << ": " << end.describe();
  }
}

// An index block whose thousand entries all name one snappy block of a
// mebibyte of zeros (a valid block without entries): the lookup visits every
// entry, and the block is read and expanded once, not a thousand times.
TEST_F(CheckpointCommand, AnIndexThatNamesOneEmptyBlockAgainAndAgainFindsNoEntry) {
  const std::string index = dir.file("revisited.index");
  fixtures::writeRevisitedBlockTable(index, 1 << 20, 1000);
  expectFailure(read(index, 0), "Entry not found");
}

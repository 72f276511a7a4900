// Opening a checkpoint: the index as a LevelDB table, the header, the shard
// count, and the release of everything on destruction and on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>

#include <leveldb/status.h>

#include "checkpoint/checkpoint_reader.h"
#include "files/regular_file.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/file_bytes.h"
#include "fixtures/open_files.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"
#include "tests/support/child_process.h"

namespace {

using fixtures::BundleWriter;
using fixtures::TempFolder;

const std::vector<float> kValues = {1.5f, -2.0f, 3.25f};

// A well-formed checkpoint with one float variable (node 0).
BundleWriter oneVariable() {
  BundleWriter writer;
  writer.addVariable("v", tensorflow::DT_FLOAT, {3}, fixtures::bytesOf(kValues));
  return writer;
}

TEST(CheckpointOpen, MissingFileFailsWithLevelDbText) {
  TempFolder folder;
  const std::string path = folder.file("absent.index");
  const std::string expected = tableOpenFailure(path);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(openFailure<std::runtime_error>(path, folder.path()), expected);
}

TEST(CheckpointOpen, PathsThatAreNoRegularFileAreRefusedWithTextsOfLevelDbsKind) {
  TempFolder folder;
  const std::string index = folder.file("model.index");
  oneVariable().write(index);
  std::filesystem::create_directory(folder.file("folder.index"));
  const std::string fifo = folder.file("fifo.index");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {folder.file("folder.index"), leveldb::Status::IOError(folder.file("folder.index"), "Is a directory").ToString()},
      {fifo, leveldb::Status::IOError(fifo, "Not a regular file").ToString()},
      {"/dev/null", leveldb::Status::IOError("/dev/null", "Not a regular file").ToString()},
      // The text before the NUL is a valid index; the NUL is shown as \0.
      {index + std::string(1, '\0') + ".y",
       leveldb::Status::IOError(index + "\\0.y", "Path holds a NUL character").ToString()},
      // System errors as LevelDB's own environment words them.
      {index + "/below", tableOpenFailure(index + "/below")},
      {"", tableOpenFailure("")},
  };
  for (const auto& c : cases) {
    // In a child, so that an open that waits for the FIFO's writer fails the
    // test instead of hanging it.
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      const std::string text = errorText<std::runtime_error>([&] { CheckpointReader reader(c.path); });
      if (text == c.text && fixtures::openFiles(folder.path()).total() == 0) return 0;
      std::fprintf(stderr, "got \"%s\", %d files left open\n", text.c_str(), fixtures::openFiles(folder.path()).total());
      return 1;
    }, 10);
    EXPECT_TRUE(end.exited && end.code == 0) << files::shownPath(c.path) << ": " << end.describe();
  }
}

struct NonTableCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const NonTableCase& c, std::ostream* os) { *os << c.name; }

class NonTableFile : public ::testing::TestWithParam<NonTableCase> {};

TEST_P(NonTableFile, FailsWithLevelDbText) {
  TempFolder folder;
  const std::string path = folder.file("model.index");
  fixtures::writeFile(path, GetParam().bytes);
  const std::string expected = tableOpenFailure(path);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(openFailure<std::runtime_error>(path, folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, NonTableFile,
                         ::testing::Values(NonTableCase{"Empty", ""}, NonTableCase{"TwoLineEnds", "\n\n"},
                                           NonTableCase{"LongerThanAFooter", std::string(4096, '\x2a')}),
                         [](const auto& info) { return std::string(info.param.name); });

// A checkpoint plan and the run-time error text its open must end in.
struct OpenFailureCase {
  const char* name;
  std::function<void(BundleWriter&)> plan;
  const char* text;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, ThrowsRuntimeErrorAndReleasesEverything) {
  TempFolder folder;
  BundleWriter writer = oneVariable();
  GetParam().plan(writer);
  const std::string path = folder.file("model.index");
  writer.write(path);
  EXPECT_EQ(openFailure<std::runtime_error>(path, folder.path()), GetParam().text);
}

// A valid header stored under `key` instead of the empty key.
void headerUnder(BundleWriter& writer, const std::string& key) {
  writer.omitHeader();
  writer.putRaw(key, writer.header().SerializeAsString());
}

INSTANTIATE_TEST_SUITE_P(
    Plans, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"EmptyTable",
                        [](BundleWriter& w) {
                          w.omitHeader();
                          w.omitGraph();
                        },
                        "Entry not found"},
        // The first key is one NUL byte holding a valid header: only the
        // empty key itself is the header.
        OpenFailureCase{"HeaderOnlyUnderALaterKey", [](BundleWriter& w) { headerUnder(w, std::string(1, '\0')); },
                        "Entry not found"},
        OpenFailureCase{"HeaderDoesNotParse", [](BundleWriter& w) { w.putRaw("", "\x08\xff"); },
                        "An unexpected message was found"},
        // An empty header is valid: no shards, so the graph's shard 0 is out
        // of range.
        OpenFailureCase{"EmptyHeaderValue", [](BundleWriter& w) { w.putRaw("", ""); },
                        "Data shard 0 is out of range for shard count 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckpointOpen, NegativeShardCountIsALengthError) {
  for (const std::int32_t count : {-1, INT_MIN}) {
    TempFolder folder;
    BundleWriter writer = oneVariable();
    writer.header().set_num_shards(count);
    const std::string path = folder.file("model.index");
    writer.write(path);
    EXPECT_EQ(openFailure<std::length_error>(path, folder.path()), "vector too long") << count;
  }
}

// No per-shard object is made: the largest count opens, and its shards
// are read by their names.
TEST(CheckpointOpen, TheLargestShardCountOpens) {
  TempFolder folder;
  BundleWriter writer = oneVariable();
  writer.header().set_num_shards(INT_MAX);
  const std::string path = folder.file("model.index");
  writer.write(path);

  CheckpointReader reader(path);
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), fixtures::bytesOf(kValues));
}

TEST(CheckpointOpen, HeaderFieldsBesidesShardCountAreIgnored) {
  TempFolder folder;
  BundleWriter writer = oneVariable();
  writer.header().set_endianness(tensorflow::BundleHeaderProto::BIG);
  writer.header().mutable_version()->set_producer(999);
  writer.header().mutable_version()->set_min_consumer(1000);
  writer.header().mutable_version()->add_bad_consumers(0);
  const std::string path = folder.file("model.index");
  writer.write(path);

  CheckpointReader reader(path);
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  ASSERT_EQ(variable.data.size(), kValues.size() * sizeof(float));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), fixtures::bytesOf(kValues));
}

TEST(CheckpointOpen, ReadsSnappyCompressedIndex) {
  TempFolder folder;
  BundleWriter writer = oneVariable();
  // Compressible keys and values, so that snappy really shrinks the blocks.
  for (int i = 0; i < 50; ++i) writer.putRaw("padding/" + std::to_string(i), std::string(200, 'p'));
  writer.useSnappy(true);
  const std::string path = folder.file("model.index");
  writer.write(path);
  ASSERT_LT(std::ifstream(path, std::ios::ate | std::ios::binary).tellg(), 50 * 200);

  CheckpointReader reader(path);
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), fixtures::bytesOf(kValues));
}

TEST(CheckpointOpen, HoldsTheIndexWhileOpenAndReleasesItOnDestruction) {
  TempFolder folder;
  const std::string path = folder.file("model.index");
  oneVariable().write(path);
  {
    CheckpointReader reader(path);
    // Shows that the check below sees the index while it is held.
    EXPECT_GT(fixtures::openFiles(folder.path()).total(), 0);
    VariableData variable;
    ASSERT_TRUE(reader.readVariable(0, variable));
  }
  EXPECT_EQ(fixtures::openFiles(folder.path()).total(), 0);
}

}  // namespace

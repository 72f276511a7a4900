// The index as a table: reads through the module's own file, a block read
// once however many entries lead to it, and work bounded by the index's
// length; an index that shrinks while it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <leveldb/slice.h>
#include <leveldb/status.h>

#include "checkpoint/checkpoint_reader.h"
#include "checkpoint/index_file.h"
#include "checkpoint/index_table.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/raw_table.h"
#include "fixtures/temp_folder.h"
#include "tensorflow/core/framework/types.pb.h"
#include "tests/checkpoint/test_support.h"
#include "tests/support/child_process.h"

namespace {

using fixtures::BlockHandle;
using fixtures::BundleWriter;
using fixtures::TempFolder;

constexpr std::uint64_t kBudgetPerByte = IndexFile::kWorkPerByte;

std::uint64_t budgetOf(std::uint64_t length) { return kBudgetPerByte * length + IndexFile::kWorkSlack; }

std::uint64_t fileLength(const std::string& path) { return std::filesystem::file_size(path); }

TEST(IndexTable, ABlockThatManyEntriesNameIsReadAndExpandedOnce) {
  TempFolder folder;
  const std::string path = folder.file("revisited.index");
  constexpr std::uint64_t kZeros = 1 << 20;
  // Without a block cache each of the 2000 entries reads and expands the
  // block again: 2 GiB of work.
  const std::uint64_t length = fixtures::writeRevisitedBlockTable(path, kZeros, 2000);

  IndexTable table(path);
  leveldb::Slice value;
  EXPECT_FALSE(table.find("", &value));
  // The footer, the index block and the data block, each read once, and the
  // data block expanded once.
  EXPECT_EQ(table.work(), length + kZeros);
  EXPECT_FALSE(table.find("k", &value));
  EXPECT_EQ(table.work(), length + kZeros);
}

TEST(IndexTable, HandlesOverOverlappingStretchesStopAtTheBudget) {
  TempFolder folder;
  const std::string path = folder.file("overlapping.index");
  // A region of zeros: at any offset, any stretch of it is an empty raw
  // block (no restart points) with a raw trailer. Each handle names a
  // different stretch, so no cache helps: read one by one they cost the
  // square of the region's length.
  constexpr std::uint64_t kRegion = 64 * 1024;
  std::vector<BlockHandle> handles;
  for (std::uint64_t offset = 0; offset < 4000; ++offset) {
    handles.push_back(BlockHandle{offset, kRegion - fixtures::kBlockTrailerBytes - offset});
  }
  const std::uint64_t length = fixtures::writeTableOverRegion(path, std::string(kRegion, '\0'), handles);

  IndexTable table(path);
  leveldb::Slice value;
  EXPECT_FALSE(table.find("", &value));
  EXPECT_GT(table.work(), budgetOf(length) - kRegion);
  EXPECT_LE(table.work(), budgetOf(length));
}

TEST(IndexTable, AHighlyCompressedIndexWhoseLookupsReturnToABlockOpens) {
  TempFolder folder;
  const std::string path = folder.file("model.index");
  BundleWriter writer;
  // One block of about 4 MiB that snappy shrinks about 21 times holds the
  // header, the variable "A" and the padding; the graph's entry lies in the
  // next block. So the lookups go to the large block, away from it, and back:
  // expanded each time, the block would spend the budget.
  writer.addVariable("A", tensorflow::DT_FLOAT, {1}, "vvvv");
  writer.putRaw("B", std::string(4 << 20, '\0'));
  writer.useSnappy(true);
  writer.write(path);
  ASSERT_LT(fileLength(path), (4u << 20) / 20);
  ASSERT_GT(2 * (4u << 20), budgetOf(fileLength(path)));

  CheckpointReader reader(path);
  VariableData variable;
  ASSERT_TRUE(reader.readVariable(0, variable));
  EXPECT_EQ(std::string(variable.data.data(), variable.data.size()), "vvvv");
}

// A checkpoint whose index has many blocks: the header and the graph in the
// first, the variable "zz" in the last, which only a lookup of the variable
// reads.
std::string manyBlocksIndex(const TempFolder& folder) {
  BundleWriter writer;
  writer.addVariable("zz", tensorflow::DT_FLOAT, {2}, fixtures::bytesOf(std::vector<float>{1, 2}));
  for (int i = 0; i < 200; ++i) writer.putRaw("pad/" + std::to_string(1000 + i), std::string(300, 'p'));
  const std::string path = folder.file("model.index");
  writer.write(path);
  return path;
}

TEST(IndexTable, AnIndexThatShrinksWhileOpenGivesAReadErrorNotASignal) {
  for (const std::uint64_t keep : {std::uint64_t{0}, std::uint64_t{4096}}) {
    TempFolder folder;
    const std::string path = manyBlocksIndex(folder);
    ASSERT_GT(fileLength(path), 50000u);
    // In a child: a mapped index would end it with SIGBUS.
    const pelgrin_test::ChildEnd end = pelgrin_test::runInChild([&] {
      CheckpointReader reader(path);
      if (truncate(path.c_str(), static_cast<off_t>(keep)) != 0) return 2;
      VariableData variable;
      try {
        reader.readVariable(0, variable);
      } catch (const std::runtime_error& e) {
        return std::string(e.what()) == "Entry not found" ? 0 : 3;
      }
      return 4;
    });
    EXPECT_TRUE(end.exited) << end.describe();
    EXPECT_EQ(end.code, 0) << "kept " << keep << " bytes";
  }
}

TEST(IndexFile, AReadOfBytesThatAreGoneIsATruncatedBlock) {
  TempFolder folder;
  const std::string path = manyBlocksIndex(folder);
  std::unique_ptr<IndexFile> file;
  ASSERT_TRUE(IndexFile::open(path, &file).ok());
  const std::uint64_t length = file->length();
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length / 2)), 0);
  std::vector<char> scratch(100);
  leveldb::Slice result;
  EXPECT_EQ(file->Read(length - 100, 100, &result, scratch.data()).ToString(), "Corruption: truncated block read");
  EXPECT_TRUE(result.empty());
  // Within what is left, the same file reads.
  EXPECT_TRUE(file->Read(0, 100, &result, scratch.data()).ok());
  EXPECT_EQ(result.size(), 100u);
}

}  // namespace

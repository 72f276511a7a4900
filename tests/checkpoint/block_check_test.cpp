// The test of index blocks before LevelDB walks them (block_entries.h), raw
// and snappy, and the bounds of the index file's reads (index_file.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <leveldb/slice.h>
#include <leveldb/status.h>

#include "checkpoint/block_entries.h"
#include "checkpoint/index_file.h"
#include "fixtures/bundle_writer.h"
#include "fixtures/file_bytes.h"
#include "fixtures/leveldb_answers.h"
#include "fixtures/raw_table.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::blockContents;
using fixtures::blockEntry;
using fixtures::storedBlock;

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// An entry whose key and value lengths, 2^32 - 1 and 1, wrap to 0 in 32-bit
// arithmetic, followed by eight bytes.
const std::string kWrappingEntry = blockEntry(0, kMax32, 1, std::string(8, 'k'));

// A well-formed entry of one key byte and one value byte.
std::string entryOf(char key, char value) { return blockEntry(0, 1, 1, std::string{key, value}); }

struct BlockCase {
  const char* name;
  std::string contents;  // the block's uncompressed contents
  bool wraps;            // whether LevelDB could be led outside it
};

// The walk from restart point 0 ends at a refused entry (lengths past the
// block that do not wrap); a wrapping entry follows it. `restarts` say where
// walks start.
std::string refusedThenWrapping(const std::vector<std::uint32_t>& restarts) {
  return blockContents(blockEntry(0, 40, 1, "kv") + kWrappingEntry, restarts);
}
constexpr std::uint32_t kAfterRefused = 5;  // three one-byte varints and "kv"

// One well-formed entry whose value holds the bytes of a wrapping entry:
// the walk from restart point 0 steps over them; a restart point at the
// value's first byte decodes them as an entry.
std::string wrappingInsideAValue(const std::vector<std::uint32_t>& restarts) {
  return blockContents(blockEntry(0, 1, kWrappingEntry.size(), "k" + kWrappingEntry), restarts);
}
constexpr std::uint32_t kValueStart = 4;  // three one-byte varints and "k"

const BlockCase kBlockCases[] = {
    {"no entries and no restart points", blockContents("", {}), false},
    {"shorter than its restart count", "abc", false},
    {"more restart points than fit", std::string("\x00\x00\x00\x00\x02\x00\x00\x00", 8), false},
    {"well-formed entries", blockContents(entryOf('a', '1') + blockEntry(1, 0, 1, "2"), {0}), false},
    {"every entry a restart point", blockContents(entryOf('a', '1') + entryOf('b', '2'), {0, 5}), false},
    {"lengths summing to 2^32", blockContents(kWrappingEntry, {0}), true},
    {"lengths summing to 2^32 in two halves",
     blockContents(blockEntry(0, 0x80000000u, 0x80000000u, std::string(8, 'k')), {0}), true},
    // 2^32 + 254 wraps to 254, more than is left: LevelDB refuses it.
    {"lengths wrapping past the bytes left", blockContents(blockEntry(0, kMax32, 255, std::string(8, 'k')), {0}),
     false},
    {"lengths past the block without wrapping", blockContents(blockEntry(0, 40, 1, std::string(8, 'k')), {0}),
     false},
    {"a key length of 2^32 - 1 alone", blockContents(blockEntry(0, kMax32, 0, std::string(8, 'k')), {0}), false},
    {"a wrapping entry after well-formed ones", blockContents(entryOf('a', '1') + kWrappingEntry, {0}), true},
    {"a wrapping entry behind a refused one", refusedThenWrapping({0}), false},
    {"a wrapping entry behind a refused one, at a later restart point", refusedThenWrapping({0, kAfterRefused}),
     true},
    {"wrapping bytes inside a value", wrappingInsideAValue({0}), false},
    {"wrapping bytes inside a value, at a later restart point", wrappingInsideAValue({0, kValueStart}), true},
    {"a restart point past the entries", blockContents(kWrappingEntry, {0xffffu}), false},
    {"an entry shorter than three bytes", blockContents(std::string("\x00\x01", 2), {0}), false},
    {"a varint longer than five bytes",
     blockContents(std::string("\x80\x80\x80\x80\x80\x00", 6) + kWrappingEntry.substr(1), {0}), false},
    {"a varint cut off by the restart array", blockContents(std::string("\x00\xff\xff", 3), {0}), false},
};

class BlockCheck : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCheck, FindsTheEntriesThatLeadOutsideTheBlock) {
  const BlockCase& c = GetParam();
  EXPECT_EQ(blockHasWrappingEntry(c.contents.data(), c.contents.size()), c.wraps);
  for (const bool snappy : {false, true}) {
    SCOPED_TRACE(snappy ? "snappy" : "raw");
    const std::string stored = storedBlock(c.contents, snappy);
    EXPECT_EQ(storedBlockHasWrappingEntry(stored.data(), stored.size()), c.wraps);
    // What LevelDB allocates for a snappy block before it expands it.
    EXPECT_EQ(storedBlockExpandedSize(stored.data(), stored.size()), snappy ? c.contents.size() : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockCheck, ::testing::ValuesIn(kBlockCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Stored blocks that LevelDB refuses whole, or that are no block, are no
// wrapping block whatever they hold.
TEST(StoredBlockCheck, BlocksThatLevelDbRefusesCountAsNone) {
  const std::string wrapping = blockContents(kWrappingEntry, {0});
  std::string unknownType = storedBlock(wrapping, false);
  unknownType[wrapping.size()] = 2;
  const std::string snappyTrailer("\x01\x00\x00\x00\x00", 5);
  // A snappy stream of 20 bytes whose first element copies bytes from
  // before its start.
  const std::string badCopy = fixtures::varint(20) + std::string("\x01\x00", 2) + snappyTrailer;
  const struct {
    const char* name;
    std::string stored;
    std::uint64_t expanded;
  } cases[] = {
      {"shorter than a trailer", std::string(4, '\0'), 0},
      {"an empty raw block", storedBlock("", false), 0},
      {"an unknown type", unknownType, 0},
      {"a snappy stream that does not expand", badCopy, 20},
      {"a snappy stream that says 2^30 bytes and holds none", fixtures::varint(1u << 30) + snappyTrailer,
       1u << 30},
      {"a snappy length that does not end", std::string(6, '\xff') + snappyTrailer, 0},
      // The footer is read as a block of its own; its type byte is a byte
      // of the magic number.
      {"a table's footer", fixtures::footerBytes({{0, 0}, {0, wrapping.size()}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(storedBlockHasWrappingEntry(c.stored.data(), c.stored.size()));
    EXPECT_EQ(storedBlockExpandedSize(c.stored.data(), c.stored.size()), c.expanded);
  }
}

// What a read of the index file ends in.
enum class Outcome { kRead, kPastTheEnd, kTruncated, kBadEntry, kOverBudget };

struct ReadCase {
  const char* name;
  std::string file;
  std::uint64_t offset;
  std::size_t n;
  Outcome outcome;
  std::uint64_t keep = std::numeric_limits<std::uint64_t>::max();  // bytes the file keeps once opened
};

// The bytes of a table of a few KiB.
const std::string& smallTable() {
  static const std::string bytes = [] {
    fixtures::TempFolder folder;
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 64; ++i) entries["key" + std::to_string(100 + i)] = std::string(64, 'v');
    fixtures::writeTable(folder.file("table"), entries);
    return fixtures::readFile(folder.file("table"));
  }();
  return bytes;
}

std::vector<ReadCase> readCases() {
  constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
  constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
  const std::string& kTable = smallTable();
  const std::uint64_t kLength = kTable.size();
  constexpr std::size_t kTrailer = fixtures::kBlockTrailerBytes;
  const std::string wrapping = blockContents(kWrappingEntry, {0});
  // A snappy block that says it expands to 2^30 bytes: more than 32 times
  // its length and the slack together.
  const std::string bomb = fixtures::varint(1u << 30) + std::string("\x01\x00\x00\x00\x00", 5);
  return {
      {"the whole file", kTable, 0, kLength, Outcome::kRead},
      {"a trailer's length at the start", kTable, 0, kTrailer, Outcome::kRead},
      {"a trailer's length at the end", kTable, kLength - kTrailer, kTrailer, Outcome::kRead},
      {"the footer", kTable, kLength - fixtures::kFooterBytes, fixtures::kFooterBytes, Outcome::kRead},
      {"shorter than a trailer", kTable, 0, kTrailer - 1, Outcome::kPastTheEnd},
      {"nothing", kTable, 0, 0, Outcome::kPastTheEnd},
      {"one byte past the end", kTable, kLength - kTrailer + 1, kTrailer, Outcome::kPastTheEnd},
      {"one byte more than the file", kTable, 0, kLength + 1, Outcome::kPastTheEnd},
      {"at the end", kTable, kLength, kTrailer, Outcome::kPastTheEnd},
      {"beyond the end", kTable, kLength + 1, kTrailer, Outcome::kPastTheEnd},
      {"an offset near 2^64", kTable, kMax64 - 9, 16, Outcome::kPastTheEnd},
      {"the largest count", kTable, 1, kMaxSize, Outcome::kPastTheEnd},
      {"a count near 2^64", kTable, 0, kMaxSize - kTrailer + 1, Outcome::kPastTheEnd},
      {"bytes gone since the open", kTable, kLength - 100, 100, Outcome::kTruncated, kLength / 2},
      {"bytes partly gone since the open", kTable, kLength / 2 - 10, 20, Outcome::kTruncated, kLength / 2},
      {"bytes still there after a cut", kTable, 0, 100, Outcome::kRead, kLength / 2},
      {"a raw block with a wrapping entry", storedBlock(wrapping, false), 0, wrapping.size() + kTrailer,
       Outcome::kBadEntry},
      {"a snappy block with a wrapping entry", storedBlock(wrapping, true), 0, storedBlock(wrapping, true).size(),
       Outcome::kBadEntry},
      // Every read is taken as a block with its trailer: without the real
      // one, the block's last bytes stand in for it, and read so they hold
      // no wrapping entry.
      {"a raw block with a wrapping entry, read without its trailer", storedBlock(wrapping, false), 0,
       wrapping.size(), Outcome::kRead},
      {"a snappy block that expands beyond the budget", bomb, 0, bomb.size(), Outcome::kOverBudget},
  };
}

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IndexFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IndexFileRead, StaysWithinTheFileAndItsBudget) {
  const ReadCase& c = GetParam();
  fixtures::TempFolder folder;
  const std::string path = folder.file("model.index");
  fixtures::writeFile(path, c.file);
  std::unique_ptr<IndexFile> file;
  ASSERT_TRUE(IndexFile::open(path, &file).ok());
  ASSERT_EQ(file->length(), c.file.size());
  if (c.keep < c.file.size()) {
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.keep)), 0);
  }

  std::vector<char> scratch(c.outcome == Outcome::kPastTheEnd ? 16 : c.n);
  leveldb::Slice result("untouched");
  const leveldb::Status status = file->Read(c.offset, c.n, &result, scratch.data());
  switch (c.outcome) {
    case Outcome::kRead:
      ASSERT_TRUE(status.ok()) << status.ToString();
      EXPECT_EQ(result.ToString(), c.file.substr(c.offset, c.n));
      EXPECT_EQ(file->work(), c.n);
      return;
    case Outcome::kPastTheEnd:
      // Refused before the file is touched, as LevelDB's own file refuses
      // a read past its end.
      EXPECT_EQ(status.ToString(), fixtures::readPastTheEndStatus(path));
      EXPECT_EQ(file->work(), 0u);
      break;
    case Outcome::kTruncated:
      EXPECT_EQ(status.ToString(), "Corruption: truncated block read");
      break;
    case Outcome::kBadEntry:
      EXPECT_EQ(status.ToString(), "Corruption: bad entry in block");
      break;
    case Outcome::kOverBudget:
      EXPECT_EQ(status.ToString(), "Corruption: index blocks are read more often than the index holds");
      EXPECT_EQ(file->work(), c.n);
      break;
  }
  EXPECT_TRUE(result.empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, IndexFileRead, ::testing::ValuesIn(readCases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Every byte read counts against 32 times the file's length plus the slack:
// the read that would pass it fails and counts nothing, a smaller one still
// fits.
TEST(IndexFileBudget, ReadsStopWhereTheBudgetEnds) {
  fixtures::TempFolder folder;
  const std::string path = folder.file("model.index");
  const std::string& table = smallTable();
  const std::uint64_t length = table.size();
  fixtures::writeFile(path, table);
  std::unique_ptr<IndexFile> file;
  ASSERT_TRUE(IndexFile::open(path, &file).ok());
  const std::uint64_t budget = IndexFile::kWorkPerByte * length + IndexFile::kWorkSlack;
  std::vector<char> scratch(length);
  leveldb::Slice result;
  std::uint64_t reads = 0;
  while (file->Read(0, length, &result, scratch.data()).ok()) ++reads;
  EXPECT_EQ(reads, budget / length);
  EXPECT_EQ(file->work(), reads * length);
  const std::uint64_t left = budget - file->work();
  ASSERT_GE(left, fixtures::kBlockTrailerBytes);
  EXPECT_TRUE(file->Read(0, left, &result, scratch.data()).ok());
  EXPECT_EQ(file->work(), budget);
  EXPECT_EQ(file->Read(0, fixtures::kBlockTrailerBytes, &result, scratch.data()).ToString(),
            "Corruption: index blocks are read more often than the index holds");
  EXPECT_EQ(file->work(), budget);
}

}  // namespace

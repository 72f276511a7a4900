// Inputs that the fuzz targets (fuzz/) found to hurt the module, rebuilt with
// the fixture writer, each driven through the host as the fuzzer drove it.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/slice.h>
#include <leveldb/status.h>
#include <leveldb/table.h>

#include "fixtures/bundle_writer.h"
#include "fixtures/file_bytes.h"
#include "fixtures/open_files.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "veldra/data/TypedArray.hpp"

using pelgrin_host::CallResult;
using pelgrin_host::charArray;
using pelgrin_host::doubleArray;

namespace {

// Whether this build runs under AddressSanitizer (gcc and clang tell it
// differently).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's peak resident memory in KiB since the last resetPeakMemory();
// -1 where the system does not tell.
long peakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

// A table's footer: two block handles (metaindex, then index: a varint
// offset and a varint size each) padded to 40 bytes, then the 8-byte magic
// number.
constexpr std::size_t kFooterBytes = 48;
constexpr std::size_t kHandlesBytes = 40;

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The varints of the footer's two handles, in order.
std::vector<std::uint64_t> footerHandles(const std::string& table) {
  const std::string footer = table.substr(table.size() - kFooterBytes);
  std::vector<std::uint64_t> values;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(footer.at(at++));
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) break;
    }
    values.push_back(value);
  }
  return values;
}

std::uint64_t indexHandleOffset(const std::string& path) { return footerHandles(fileBytes(path)).at(2); }

// Rewrites the footer of the table at `path` so that its index block handle
// holds `offset` and `size`.
void setIndexHandle(const std::string& path, std::uint64_t offset, std::uint64_t size) {
  std::string table = fileBytes(path);
  ASSERT_GT(table.size(), kFooterBytes);
  const std::vector<std::uint64_t> handles = footerHandles(table);
  std::string encoded = fixtures::varint(handles[0]) + fixtures::varint(handles[1]) + fixtures::varint(offset) +
                        fixtures::varint(size);
  encoded.resize(kHandlesBytes, '\0');
  table.replace(table.size() - kFooterBytes, kHandlesBytes, encoded);
  fixtures::writeFile(path, table);
}

// The status text that LevelDB's own random-access file gives for a read
// that starts at the end of the file at `path`.
std::string textOfReadPastTheEnd(const std::string& path) {
  leveldb::RandomAccessFile* raw = nullptr;
  const leveldb::Status opened = leveldb::Env::Default()->NewRandomAccessFile(path, &raw);
  if (!opened.ok()) return opened.ToString();
  const std::unique_ptr<leveldb::RandomAccessFile> file(raw);
  char scratch[16];
  leveldb::Slice result;
  return file->Read(fileBytes(path).size(), sizeof scratch, &result, scratch).ToString();
}

// Replaces the index block of the table at `path` by a raw block with
// `contents` (its trailer's checksum is not checked): the block is appended
// and a new footer points at it.
void setIndexBlock(const std::string& path, const std::string& contents) {
  std::string table = fileBytes(path);
  const std::vector<std::uint64_t> handles = footerHandles(table);
  table.resize(table.size() - kFooterBytes);
  const std::uint64_t offset = table.size();
  table += contents + std::string(5, '\0');
  std::string footer = fixtures::varint(handles[0]) + fixtures::varint(handles[1]) + fixtures::varint(offset) +
                       fixtures::varint(contents.size());
  footer.resize(kHandlesBytes, '\0');
  table += footer + std::string("\x57\xfb\x80\x8b\x24\x75\x47\xdb", 8);
  fixtures::writeFile(path, table);
}

// A block of one entry (no shared key bytes, the given key and value
// lengths, then `rest`) and one restart point at 0.
std::string oneEntryBlock(std::uint64_t keyBytes, std::uint64_t valueBytes, const std::string& rest) {
  const std::string restarts("\0\0\0\0\1\0\0\0", 8);
  return fixtures::varint(0) + fixtures::varint(keyBytes) + fixtures::varint(valueBytes) + rest + restarts;
}

// What LevelDB's own table reader says when it walks the table at `path`.
std::string walkStatus(const std::string& path) {
  leveldb::RandomAccessFile* raw = nullptr;
  if (!leveldb::Env::Default()->NewRandomAccessFile(path, &raw).ok()) return "cannot open";
  const std::unique_ptr<leveldb::RandomAccessFile> file(raw);
  leveldb::Table* opened = nullptr;
  const leveldb::Status status = leveldb::Table::Open(leveldb::Options(), file.get(), fileBytes(path).size(), &opened);
  if (!status.ok()) return status.ToString();
  const std::unique_ptr<leveldb::Table> table(opened);
  const std::unique_ptr<leveldb::Iterator> iterator(table->NewIterator(leveldb::ReadOptions()));
  iterator->SeekToFirst();
  return iterator->status().ToString();
}

class FuzzRegression : public ::testing::Test {
 protected:
  // A well-formed checkpoint of one variable, written as model.ckpt.index.
  std::string writeIndex() {
    fixtures::BundleWriter writer;
    writer.addVariable("v", fixtures::kFloat, {1}, fixtures::bytesOf<float>({1.0f}));
    return write(writer);
  }
  std::string write(const fixtures::BundleWriter& writer) {
    const std::string index = dir.file("model.ckpt.index");
    writer.write(index);
    return index;
  }
  CallResult read(const std::string& index, double node) {
    return host.call({charArray("checkpoint"), charArray(index), doubleArray({node})}, 2);
  }

  pelgrin_host::Host host;
  fixtures::TempFolder dir;
};

// checkpoint_parts: a header of a few bytes claiming millions of shards made
// the reader build a stream for each (half a kilobyte apiece) before reading
// anything: gigabytes of memory and seconds for a 20-byte file, and the
// host's end once the count reached its memory. Streams are now built for the
// shards that are read.
TEST_F(FuzzRegression, HugeShardCountCostsOnlyTheShardsRead) {
  fixtures::BundleWriter writer;
  writer.header().set_num_shards(1000000);
  const std::int32_t node = writer.addVariable("v", fixtures::kFloat, {2}, fixtures::bytesOf<float>({1.5f, -2.0f}));
  if (!resetPeakMemory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  const long before = peakMemoryKiB();

  const CallResult result = read(write(writer), node);

  ASSERT_TRUE(result.ok()) << result.errorText;
  const veldra::data::TypedArray<float> values(result.outputs.at(0));
  EXPECT_EQ(std::vector<float>(values.cbegin(), values.cend()), (std::vector<float>{1.5f, -2.0f}));
  // A million streams took over 500 MiB.
  EXPECT_LT(peakMemoryKiB() - before, 256 * 1024);
}

// checkpoint_index: an index whose footer names an index block of 2^56 bytes.
// LevelDB allocates a block before it compares its size with the file; the
// failed allocation reaches the host as std::bad_alloc and the failed open
// leaves nothing open. (Under AddressSanitizer a throwing new that fails
// aborts instead, so the case runs in the normal build only; the fuzzers
// replace new to throw as here.)
TEST_F(FuzzRegression, IndexBlockLargerThanMemoryIsAnAllocationFailure) {
  if (kAddressSanitizer) GTEST_SKIP() << "a failed throwing new aborts under AddressSanitizer";
  const std::string index = writeIndex();
  setIndexHandle(index, indexHandleOffset(index), std::uint64_t{1} << 56);

  const int descriptors = fixtures::openFiles().total();
  const CallResult result = read(index, 0);
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorText, "std::bad_alloc");
  EXPECT_EQ(result.identifier(), "");
  EXPECT_EQ(fixtures::openFiles().total(), descriptors);
}

// checkpoint_index: footers whose index block handle holds values near 2^64.
// LevelDB's table reader adds the block trailer's 5 bytes to the size, and
// its mapped file adds the size to the offset; both sums wrapped around, the
// reads landed outside the mapped index, and the host died (found with the
// size 2^64 - 1). Such reads now fail as a read past the file's end does.
TEST_F(FuzzRegression, IndexHandleNear2To64FailsAsAReadPastTheEnd) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"size 2^64 - 1", 0, ~std::uint64_t{0}},
      {"size 2^64 - 3", 0, ~std::uint64_t{0} - 2},
      {"offset 2^64 - 10", ~std::uint64_t{0} - 9, 16},
  };
  for (const Case& c : cases) {
    const std::string index = writeIndex();
    setIndexHandle(index, c.offset, c.size);

    const CallResult result = read(index, 0);
    EXPECT_EQ(result.outputCallbacks, 0) << c.name;
    EXPECT_EQ(result.errorCallbacks, 1) << c.name;
    EXPECT_EQ(result.errorText, textOfReadPastTheEnd(index)) << c.name;
    EXPECT_EQ(result.identifier(), "") << c.name;
  }
}

// checkpoint_index: an index block whose entry has key and value lengths
// summing to 2^32. LevelDB tests the lengths against the bytes left as a
// 32-bit sum, which wrapped to 0: the entry passed, and looking up the
// header read 4 GiB from the block. Such a block now fails its read with the
// text LevelDB gives an entry longer than its block.
TEST_F(FuzzRegression, BlockEntryWhoseLengthsWrapIsABadEntry) {
  const std::string index = writeIndex();
  const std::string wellFormed = fileBytes(index);
  setIndexBlock(index, oneEntryBlock(40, 1, std::string(8, 'k')));
  const std::string badEntry = walkStatus(index);
  ASSERT_NE(badEntry, "OK") << "LevelDB accepted an entry longer than its block";

  fixtures::writeFile(index, wellFormed);
  setIndexBlock(index, oneEntryBlock(0xffffffffu, 1, std::string(8, 'k')));
  const CallResult result = read(index, 0);
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorText, badEntry);
  EXPECT_EQ(result.identifier(), "");
}

}  // namespace

// Inputs that the fuzz targets (fuzz/) found to hurt the module, rebuilt with
// the fixture writer, each driven through the host as the fuzzer drove it.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bundle_writer.h"
#include "fixtures/file_bytes.h"
#include "fixtures/leveldb_answers.h"
#include "fixtures/open_files.h"
#include "fixtures/raw_table.h"
#include "fixtures/temp_folder.h"
#include "host/runner/host.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/framework/types.pb.h"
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

class FuzzRegression : public ::testing::Test {
 protected:
  // A well-formed checkpoint of one variable, written as model.ckpt.index.
  std::string writeIndex() {
    fixtures::BundleWriter writer;
    writer.addVariable("v", tensorflow::DT_FLOAT, {1}, fixtures::bytesOf<float>({1.0f}));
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
  const std::int32_t node = writer.addVariable("v", tensorflow::DT_FLOAT, {2}, fixtures::bytesOf<float>({1.5f, -2.0f}));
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
  fixtures::setIndexHandle(index, {fixtures::footerOf(fixtures::readFile(index)).index.offset, std::uint64_t{1} << 56});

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
    fixtures::setIndexHandle(index, {c.offset, c.size});

    const CallResult result = read(index, 0);
    EXPECT_EQ(result.outputCallbacks, 0) << c.name;
    EXPECT_EQ(result.errorCallbacks, 1) << c.name;
    EXPECT_EQ(result.errorText, fixtures::readPastTheEndStatus(index)) << c.name;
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
  const std::string wellFormed = fixtures::readFile(index);
  fixtures::setIndexBlock(index, fixtures::blockContents(fixtures::blockEntry(0, 40, 1, std::string(8, 'k')), {0}));
  const std::string badEntry = fixtures::walkStatus(index);
  ASSERT_NE(badEntry, "OK") << "LevelDB accepted an entry longer than its block";

  fixtures::writeFile(index, wellFormed);
  fixtures::setIndexBlock(index,
                          fixtures::blockContents(fixtures::blockEntry(0, 0xffffffffu, 1, std::string(8, 'k')), {0}));
  const CallResult result = read(index, 0);
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorText, badEntry);
  EXPECT_EQ(result.identifier(), "");
}

}  // namespace

// Inputs that the fuzz targets (fuzz/) found to hurt the module, rebuilt with
// the fixture writer, each driven through the host as the fuzzer drove it.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundle_writer.h"
#include "host.h"
#include "inputs.h"
#include "temp_dir.h"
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
  CallResult read(const fixtures::BundleWriter& writer, double node) {
    const std::string index = dir.file("model.ckpt.index");
    writer.write(index);
    return host.call({charArray("checkpoint"), charArray(index), doubleArray({node})}, 2);
  }

  pelgrin_host::Host host;
  pelgrin_test::TempDir dir;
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

  const CallResult result = read(writer, node);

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
  fixtures::BundleWriter writer;
  writer.addVariable("v", fixtures::kFloat, {1}, fixtures::bytesOf<float>({1.0f}));
  const std::string index = dir.file("model.ckpt.index");
  writer.write(index);

  // The footer: two block handles (varint offset and size each) padded to
  // 40 bytes, then the 8-byte magic number. Rewritten with the index block's
  // size set to 2^56.
  std::ifstream in(index, std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(in)), {});
  in.close();
  ASSERT_GT(table.size(), 48u);
  std::string footer = table.substr(table.size() - 48);
  std::size_t at = 0;
  auto readVarint = [&footer, &at] {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(footer[at++]);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  };
  const std::uint64_t metaOffset = readVarint();
  const std::uint64_t metaSize = readVarint();
  const std::uint64_t indexOffset = readVarint();
  std::string handles = fixtures::varint(metaOffset) + fixtures::varint(metaSize) + fixtures::varint(indexOffset) +
                        fixtures::varint(std::uint64_t{1} << 56);
  handles.resize(40, '\0');
  table.replace(table.size() - 48, 40, handles);
  fixtures::writeFile(index, table);

  const int descriptors = pelgrin_test::openDescriptorCount();
  const CallResult result = host.call({charArray("checkpoint"), charArray(index), doubleArray({0})}, 2);
  EXPECT_EQ(result.outputCallbacks, 0);
  EXPECT_EQ(result.errorCallbacks, 1);
  EXPECT_EQ(result.errorText, "std::bad_alloc");
  EXPECT_EQ(result.identifier(), "");
  EXPECT_EQ(pelgrin_test::openDescriptorCount(), descriptors);
}

}  // namespace

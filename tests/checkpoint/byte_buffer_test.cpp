// The owned buffer of a tensor's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

#include "checkpoint/variable_data.h"

namespace {

TEST(ByteBuffer, SizeThatCannotBeHadThrowsBadAlloc) {
  // A negative size from a file arrives as a huge unsigned count.
  for (const std::uint64_t size : {static_cast<std::uint64_t>(std::int64_t{-1}), std::uint64_t{1} << 62}) {
    EXPECT_THROW(ByteBuffer buffer(size), std::bad_alloc) << size;
  }
}

TEST(ByteBuffer, ZeroBytesIsABufferAndDefaultIsNone) {
  const ByteBuffer none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);

  // A zero-byte buffer still has a non-null address, which tells a tensor that is present but
  // empty from one that was never loaded.
  const ByteBuffer empty(0);
  EXPECT_TRUE(empty);
  EXPECT_NE(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(ByteBuffer, MoveLeavesNoBufferBehind) {
  ByteBuffer source(8);
  const char* bytes = source.data();
  ByteBuffer target(std::move(source));
  // The same address shows that the move hands the allocation over instead of copying the eight
  // bytes.
  EXPECT_EQ(target.data(), bytes);
  EXPECT_EQ(target.size(), 8u);
  EXPECT_FALSE(source);
  EXPECT_EQ(source.size(), 0u);

  ByteBuffer other(2);
  // The target already owns two bytes here, so this covers assignment over an existing buffer.
  other = std::move(target);
  EXPECT_EQ(other.data(), bytes);
  EXPECT_EQ(other.size(), 8u);
  EXPECT_FALSE(target);
  EXPECT_EQ(target.size(), 0u);
}

}  // namespace

#include "checkpoint/block_entries.h"

#include <cstdint>
#include <string>
#include <vector>

#include <snappy.h>

namespace {

constexpr char kRawBlock = 0;
constexpr char kSnappyBlock = 1;

std::uint32_t fixed32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A varint of at most five bytes, as LevelDB decodes it (bits beyond 32 are
// dropped); null when it does not end before `limit` or within five bytes.
const unsigned char* varint32(const unsigned char* p, const unsigned char* limit, std::uint32_t* value) {
  std::uint32_t result = 0;
  for (std::uint32_t shift = 0; shift <= 28 && p < limit; shift += 7) {
    const std::uint32_t byte = *p++;
    if ((byte & 0x80) == 0) {
      *value = result | byte << shift;
      return p;
    }
    result |= (byte & 0x7f) << shift;
  }
  return nullptr;
}

enum class Entry {
  kFits,     // within the block; *end is where the next one starts
  kRefused,  // LevelDB stops here with a bad entry
  kWraps,    // LevelDB accepts it and reads past the block
};

Entry decodeEntry(const unsigned char* p, const unsigned char* limit, const unsigned char** end) {
  if (limit - p < 3) return Entry::kRefused;
  std::uint32_t shared = p[0];
  std::uint32_t keyBytes = p[1];
  std::uint32_t valueBytes = p[2];
  if ((shared | keyBytes | valueBytes) < 0x80) {
    p += 3;
  } else if ((p = varint32(p, limit, &shared)) == nullptr || (p = varint32(p, limit, &keyBytes)) == nullptr ||
             (p = varint32(p, limit, &valueBytes)) == nullptr) {
    return Entry::kRefused;
  }
  const auto left = static_cast<std::uint64_t>(limit - p);
  const std::uint64_t needed = std::uint64_t{keyBytes} + valueBytes;
  if (needed <= left) {
    *end = p + needed;
    return Entry::kFits;
  }
  // LevelDB's own test, in 32-bit numbers.
  return static_cast<std::uint32_t>(left) < static_cast<std::uint32_t>(keyBytes + valueBytes) ? Entry::kRefused
                                                                                                : Entry::kWraps;
}

}  // namespace

bool blockHasWrappingEntry(const char* contents, std::size_t size) {
  // A block too short for its restart count, or with more restarts than
  // fit, LevelDB refuses whole.
  if (size < 4) return false;
  const auto* base = reinterpret_cast<const unsigned char*>(contents);
  const std::uint32_t restarts = fixed32(base + size - 4);
  if (restarts > (size - 4) / 4) return false;
  const std::size_t entriesEnd = size - (std::size_t{1} + restarts) * 4;
  const unsigned char* limit = base + entriesEnd;

  // Each offset is decoded once, whichever restart point leads to it.
  std::vector<bool> decoded(entriesEnd, false);
  for (std::uint32_t i = 0; i < restarts; ++i) {
    std::size_t offset = fixed32(limit + 4 * std::size_t{i});
    while (offset < entriesEnd && !decoded[offset]) {
      decoded[offset] = true;
      const unsigned char* end = nullptr;
      const Entry entry = decodeEntry(base + offset, limit, &end);
      if (entry == Entry::kWraps) return true;
      offset = entry == Entry::kFits ? static_cast<std::size_t>(end - base) : entriesEnd;
    }
  }
  return false;
}

bool storedBlockHasWrappingEntry(const char* block, std::size_t size) {
  if (size < kBlockTrailerBytes) return false;
  const std::size_t contents = size - kBlockTrailerBytes;
  switch (block[contents]) {
    case kRawBlock:
      return blockHasWrappingEntry(block, contents);
    case kSnappyBlock: {
      // A valid stream yields exactly its stated length, at most a few dozen
      // times its own size.
      std::string raw;
      if (!snappy::IsValidCompressedBuffer(block, contents) || !snappy::Uncompress(block, contents, &raw)) {
        return false;
      }
      return blockHasWrappingEntry(raw.data(), raw.size());
    }
    default:
      return false;
  }
}

std::uint64_t storedBlockExpandedSize(const char* block, std::size_t size) {
  if (size < kBlockTrailerBytes) return 0;
  const std::size_t contents = size - kBlockTrailerBytes;
  std::size_t expanded = 0;
  if (block[contents] != kSnappyBlock || !snappy::GetUncompressedLength(block, contents, &expanded)) return 0;
  return expanded;
}

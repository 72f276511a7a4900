#ifndef PELGRIN_CHECKPOINT_BLOCK_ENTRIES_H_
#define PELGRIN_CHECKPOINT_BLOCK_ENTRIES_H_

#include <cstddef>
#include <cstdint>

// Whether LevelDB's block iterator can be led outside a table block by one
// of its entries.
//
// A block holds entries (three varints: shared key bytes, key bytes, value
// bytes; then the key bytes and the value), a restart array and its count.
// LevelDB decodes an entry and then tests the key and value lengths against
// the bytes left, but it adds the two as 32-bit numbers: lengths whose sum
// passes 2^32 pass the test, and the iterator then copies up to 4 GiB from
// beyond the block. Walking can start at any restart point, so every entry
// reachable from one is decoded here as LevelDB decodes it. Every other
// malformation LevelDB refuses itself (as a bad entry or a bad block), so it
// does not count.

// What follows a block's contents in a table file: a type byte (0 raw, 1
// snappy) and a 4-byte checksum. Every read of a table is its footer or a
// block with its trailer, so never fewer bytes than this.
constexpr std::size_t kBlockTrailerBytes = 5;

// The uncompressed contents of one block, `size` bytes.
bool blockHasWrappingEntry(const char* contents, std::size_t size);

// One block as the table reader reads it from the file, `size` bytes: the
// contents, a type byte (0 raw, 1 snappy) and a 4-byte checksum. A snappy
// block is checked after decompression; one that does not decompress, or of
// another type, LevelDB refuses itself, so it gives false. So does the
// table's footer, read the same way, whose "type byte" is a byte of the
// table's magic number.
bool storedBlockHasWrappingEntry(const char* block, std::size_t size);

// For a stored block (as above) of snappy type, the length that its snappy
// stream says it expands to (what LevelDB allocates for it, and what the
// test above decompresses); 0 for any other block, and for a snappy block
// whose stated length cannot be read.
std::uint64_t storedBlockExpandedSize(const char* block, std::size_t size);

#endif  // PELGRIN_CHECKPOINT_BLOCK_ENTRIES_H_

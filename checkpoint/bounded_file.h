#ifndef PELGRIN_CHECKPOINT_BOUNDED_FILE_H_
#define PELGRIN_CHECKPOINT_BOUNDED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <leveldb/env.h>
#include <leveldb/slice.h>
#include <leveldb/status.h>

// A LevelDB random-access file that tests every read against the file's
// length before it passes the read on.
//
// LevelDB's table reader reads wherever the block handles in an index point,
// and two of its sums wrap around for values near 2^64: its memory-mapped
// file refuses a read when offset + n exceeds the length, and the block
// reader asks for a block's size plus its 5-byte trailer, then reads the
// trailer's type byte at the block's start plus the size. Either way it
// reads outside the mapping and the process dies. Here a read that does not
// lie within the first `length` bytes, or that is shorter than a block
// trailer (which only a wrapped size gives: every read of a table is its
// footer or a whole block), fails before it reaches the file, with the
// status LevelDB's own file gives a read past its end (an IO error naming the
// file, "Invalid argument"). LevelDB's block iterator has a third such sum
// (block_entries.h): a block that it would walk out of fails its read with
// the status LevelDB gives a bad entry ("Corruption: bad entry in block").
// Reads may run concurrently, as LevelDB allows.
class BoundedFile : public leveldb::RandomAccessFile {
 public:
  // Takes over `file`, named `name` in statuses, and bounds its reads by
  // `length` bytes.
  BoundedFile(std::unique_ptr<leveldb::RandomAccessFile> file, std::string name, std::uint64_t length);

  leveldb::Status Read(std::uint64_t offset, std::size_t n, leveldb::Slice* result, char* scratch) const override;

 private:
  std::unique_ptr<leveldb::RandomAccessFile> file_;
  std::string name_;
  std::uint64_t length_;
};

#endif  // PELGRIN_CHECKPOINT_BOUNDED_FILE_H_

#ifndef PELGRIN_CHECKPOINT_INDEX_FILE_H_
#define PELGRIN_CHECKPOINT_INDEX_FILE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <leveldb/env.h>
#include <leveldb/slice.h>
#include <leveldb/status.h>

#include "files/regular_file.h"

// The checkpoint's index as a LevelDB random-access file: a regular file
// read with pread (files/regular_file.h), each read tested before it is
// passed on.
//
// Nothing is mapped, so an index that shrinks or fails while it is read
// gives a failed read, never a signal: a read that comes back short fails
// with the status LevelDB gives a short block ("Corruption: truncated block
// read"), one that fails with an IO error naming the file and the system's
// text.
//
// LevelDB's table reader reads wherever the block handles in an index point,
// and two of its sums wrap around for values near 2^64: the block reader
// asks for a block's size plus its 5-byte trailer, then reads the trailer's
// type byte at the block's start plus the size. So a read that does not lie
// within the first length() bytes, or that is shorter than a block trailer
// (which only a wrapped size gives: every read of a table is its footer or a
// whole block), fails before it reaches the file, with the status LevelDB's
// own file gives a read past its end (an IO error naming the file, "Invalid
// argument"). LevelDB's block iterator has a third such sum
// (block_entries.h): a block that it would walk out of fails its read with
// the status LevelDB gives a bad entry ("Corruption: bad entry in block").
//
// The work of all reads is bounded by the file's length: every byte read and
// every byte that a snappy block expands to (the block test decompresses it,
// and so does LevelDB after it) counts, and once kWorkPerByte times the
// length (plus kWorkSlack) is spent every further read fails with
// "Corruption: index blocks are read more often than the index holds". A
// well-formed index read through a block cache reads each block once, and
// snappy expands at most 64/3 times, so it never comes near; an index whose
// handles point again and again at overlapping stretches of the file would
// otherwise cost time and memory that grow with the square of its length.
// Reads may run concurrently, as LevelDB allows.
class IndexFile : public leveldb::RandomAccessFile {
 public:
  static constexpr std::uint64_t kWorkPerByte = 32;
  static constexpr std::uint64_t kWorkSlack = 64 * 1024;

  // Opens `path` (refused unless it is a regular file; see RegularFile).
  // On failure returns the status LevelDB's own environment gives a file
  // that does not open (NotFound for a missing file, otherwise an IO
  // error), naming the path (each NUL shown as \0), with the system's text
  // or "Is a directory", "Not a regular file", "Path holds a NUL character";
  // `*file` is then left empty.
  static leveldb::Status open(const std::string& path, std::unique_ptr<IndexFile>* file);

  // Length in bytes when the file was opened.
  std::uint64_t length() const { return file_.size(); }

  // Bytes read and expanded so far (see above); never more than the budget.
  std::uint64_t work() const { return work_.load(std::memory_order_relaxed); }

  leveldb::Status Read(std::uint64_t offset, std::size_t n, leveldb::Slice* result, char* scratch) const override;

 private:
  IndexFile(files::RegularFile file, std::string name);

  // Counts `bytes` of work; false, counting nothing, when they do not fit in
  // what is left of the budget.
  bool spend(std::uint64_t bytes) const;

  files::RegularFile file_;
  std::string name_;
  std::uint64_t budget_;
  mutable std::atomic<std::uint64_t> work_{0};
};

#endif  // PELGRIN_CHECKPOINT_INDEX_FILE_H_

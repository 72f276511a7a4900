#ifndef PELGRIN_CHECKPOINT_INDEX_TABLE_H_
#define PELGRIN_CHECKPOINT_INDEX_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include <leveldb/slice.h>

namespace leveldb {
class Cache;
class Iterator;
class Table;
}  // namespace leveldb

class IndexFile;

// A checkpoint's index opened as a LevelDB table (LevelDB's table reader,
// not a database) and the one iterator through which it is looked up.
//
// The table reads its file through IndexFile (index_file.h): pread, every
// read bounded by the file's length, index blocks tested before LevelDB
// walks them, and the work of all reads bounded by a multiple of the
// length. It keeps a block cache of its own, so that a block is read,
// tested and decompressed at most once however many index entries lead to
// it: without one, LevelDB's walk over an index block whose entries all
// name the same empty block would read and expand it once per entry.
// LevelDB keys cached blocks by their offset alone, so two handles at one
// offset with different sizes share the block read first; only a malformed
// index holds such handles, and every cached block passed the tests above.
// The cache has no bound of its own: the file's work budget bounds what can
// enter it.
//
// Not copyable; one thread.
class IndexTable {
 public:
  // Opens the index at `path`. Throws std::runtime_error with the text of
  // LevelDB's status when the file does not open (IndexFile::open) or is
  // not a table.
  explicit IndexTable(const std::string& path);

  // Releases the iterator, the table, the cache and the file, in that
  // order: each before what it uses.
  ~IndexTable();

  IndexTable(const IndexTable&) = delete;
  IndexTable& operator=(const IndexTable&) = delete;

  // Positions the iterator on the entry whose key is exactly `key` and
  // returns true with `*value` viewing its value, valid until the next
  // call; false when no entry has that key, whatever kept the iterator from
  // it (the end of the table, a block that fails to read). Every call seeks
  // anew.
  bool find(const std::string& key, leveldb::Slice* value);

  // Bytes that the file's reads have read and expanded so far (see
  // IndexFile::work).
  std::uint64_t work() const;

 private:
  std::unique_ptr<IndexFile> file_;
  std::unique_ptr<leveldb::Cache> cache_;
  std::unique_ptr<leveldb::Table> table_;
  std::unique_ptr<leveldb::Iterator> iterator_;
};

#endif  // PELGRIN_CHECKPOINT_INDEX_TABLE_H_

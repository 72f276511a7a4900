/*
 * Opens an index file as a LevelDB table and looks up exact keys in it. Blocks pass from the file
 * through the table into the cache. Lookups share one iterator, so a value must be used before the
 * next lookup moves it.
 */
#include "checkpoint/index_table.h"

#include <limits>
#include <stdexcept>

#include <leveldb/cache.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/status.h>
#include <leveldb/table.h>

#include "checkpoint/index_file.h"

namespace {

void throwIfFailed(const leveldb::Status& status) {
  if (!status.ok()) throw std::runtime_error(status.ToString());
}

// A capacity that nothing reaches (LevelDB splits it among the cache's
// shards).
constexpr std::size_t kUnboundedCapacity = std::numeric_limits<std::size_t>::max() / 64;

}  // namespace

IndexTable::IndexTable(const std::string& path) {
  throwIfFailed(IndexFile::open(path, &file_));
  cache_.reset(leveldb::NewLRUCache(kUnboundedCapacity));

  leveldb::Options options;
  options.block_cache = cache_.get();
  leveldb::Table* table = nullptr;
  // On failure the throw leaves the constructor, and the members set so far, cache_ and file_, are
  // released.
  throwIfFailed(leveldb::Table::Open(options, file_.get(), file_->length(), &table));
  table_.reset(table);

  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = false;
  readOptions.fill_cache = true;
  readOptions.snapshot = nullptr;
  iterator_.reset(table_->NewIterator(readOptions));
}

IndexTable::~IndexTable() {
  // An iterator standing on an entry pins its block in the cache, so it must let go while cache_
  // still exists.
  iterator_.reset();
  table_.reset();
  cache_.reset();
  file_.reset();
}

bool IndexTable::find(const std::string& key, leveldb::Slice* value) {
  // Seek finds the first key at or after `key`; only an exact match counts.
  iterator_->Seek(key);
  // With keys "a" and "c", seeking "b" stops at "c" and gives false.
  if (!iterator_->Valid() || iterator_->key() != leveldb::Slice(key)) return false;
  *value = iterator_->value();
  return true;
}

std::uint64_t IndexTable::work() const { return file_->work(); }

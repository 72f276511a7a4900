// Opening and closing a checkpoint, and lookups in its index.
#include "checkpoint_reader.h"

#include <climits>
#include <stdexcept>
#include <utility>

#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/status.h>
#include <leveldb/table.h>

#include "bounded_file.h"

namespace {

void throwIfFailed(const leveldb::Status& status) {
  if (!status.ok()) throw std::runtime_error(status.ToString());
}

// Length of the file in bytes; minus one (all bits set) when it cannot be
// opened, which is passed on as it is.
std::uint64_t measureFile(const std::string& path) {
  std::fstream stream(path, std::ios::in | std::ios::binary);
  stream.seekg(0, std::ios::end);
  const auto length = static_cast<std::int64_t>(stream.tellg());
  return static_cast<std::uint64_t>(length);
}

}  // namespace

CheckpointReader::CheckpointReader(std::string path) : indexPath(std::move(path)) {
  leveldb::Env* env = leveldb::Env::Default();
  const std::uint64_t indexLength = measureFile(indexPath);

  leveldb::RandomAccessFile* file = nullptr;
  throwIfFailed(env->NewRandomAccessFile(indexPath, &file));
  // Every read that the table makes is tested against the measured length.
  indexFile = std::make_unique<BoundedFile>(std::unique_ptr<leveldb::RandomAccessFile>(file), indexPath, indexLength);

  leveldb::Table* table = nullptr;
  throwIfFailed(leveldb::Table::Open(leveldb::Options(), indexFile.get(), indexLength, &table));
  indexTable.reset(table);

  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = false;
  readOptions.fill_cache = true;
  readOptions.snapshot = nullptr;
  indexIterator.reset(indexTable->NewIterator(readOptions));

  readHeader(header);

  numShards = header.num_shards();
  if (numShards < 0) throw std::length_error("vector too long");
  shardStreams = ShardStreams(static_cast<std::size_t>(numShards));

  readObjectGraph(objectGraph);
}

CheckpointReader::~CheckpointReader() {
  // Each LevelDB object goes before the one it reads.
  indexIterator.reset();
  indexTable.reset();
  indexFile.reset();
}

void CheckpointReader::lookupEntry(const std::string& key, google::protobuf::MessageLite& message) {
  // Seek finds the first key at or after `key`; only an exact match counts.
  indexIterator->Seek(key);
  if (!indexIterator->Valid() || indexIterator->key() != leveldb::Slice(key)) {
    throw std::runtime_error("Entry not found");
  }
  const leveldb::Slice value = indexIterator->value();
  if (value.size() > static_cast<std::size_t>(INT_MAX) ||
      !message.ParseFromArray(value.data(), static_cast<int>(value.size()))) {
    throw std::runtime_error("An unexpected message was found");
  }
}

void CheckpointReader::readHeader(tensorflow::BundleHeaderProto& bundleHeader) {
  lookupEntry(std::string(), bundleHeader);
}

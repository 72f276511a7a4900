// Opening and closing a checkpoint, and lookups in its index.
#include "checkpoint/checkpoint_reader.h"

#include <climits>
#include <stdexcept>
#include <utility>

// indexPath is declared before index, so it is already filled when index opens from it; path has
// been moved from by then.
CheckpointReader::CheckpointReader(std::string path) : indexPath(std::move(path)), index(indexPath) {
  readHeader(header);

  numShards = header.num_shards();
  if (numShards < 0) throw std::length_error("vector too long");

  // Comes after the count is set: the graph's bytes lie in a data shard, whose file name includes
  // it.
  readObjectGraph(objectGraph);
}

CheckpointReader::~CheckpointReader() = default;

void CheckpointReader::lookupEntry(const std::string& key, google::protobuf::MessageLite& message) {
  leveldb::Slice value;
  if (!index.find(key, &value)) throw std::runtime_error("Entry not found");
  // ParseFromArray takes an int, so a larger size is refused before the cast could narrow it.
  if (value.size() > static_cast<std::size_t>(INT_MAX) ||
      !message.ParseFromArray(value.data(), static_cast<int>(value.size()))) {
    throw std::runtime_error("An unexpected message was found");
  }
}

void CheckpointReader::readHeader(tensorflow::BundleHeaderProto& bundleHeader) {
  lookupEntry(std::string(), bundleHeader);
}

// Data-shard names and reads of the bytes that an index entry describes.
#include <cstdio>
#include <stdexcept>

#include "checkpoint/checkpoint_reader.h"
#include "files/regular_file.h"

namespace {

std::string paddedNumber(std::int32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(number));
  return digits;
}

}  // namespace

std::string CheckpointReader::shardFileName(std::int32_t shard) const {
  const std::size_t dot = indexPath.rfind('.');
  const std::string prefix = dot == std::string::npos ? std::string() : indexPath.substr(0, dot);
  return prefix + ".data-" + paddedNumber(shard) + "-of-" + paddedNumber(numShards);
}

ByteBuffer CheckpointReader::readEntryBytes(const tensorflow::BundleEntryProto& entry) {
  const std::int32_t shard = entry.shard_id();
  if (shard < 0 || shard >= numShards) {
    throw std::runtime_error("Data shard " + std::to_string(shard) + " is out of range for shard count " +
                             std::to_string(numShards));
  }
  const std::string fileName = shardFileName(shard);
  // Opened for this read alone, and closed on every way out of it.
  const files::RegularFile file(fileName);
  if (!file.isOpen()) throw std::runtime_error("Cannot open data shard " + files::shownPath(fileName));

  ByteBuffer bytes(static_cast<std::uint64_t>(entry.size()));
  // One read straight into the entry's buffer. A negative offset, taken as
  // an unsigned one, lies beyond the end of any file.
  int error = 0;
  const std::size_t got =
      file.readAt(static_cast<std::uint64_t>(entry.offset()), bytes.data(), static_cast<std::size_t>(bytes.size()), &error);
  if (error != 0 || got != bytes.size()) {
    throw std::runtime_error("Cannot read " + std::to_string(entry.size()) + " bytes at offset " +
                             std::to_string(entry.offset()) + " from data shard " + files::shownPath(fileName));
  }
  return bytes;
}

void CheckpointReader::readTensor(std::string key, VariableData& variable) {
  tensorflow::BundleEntryProto entry;
  lookupEntry(key, entry);
  variable.data = readEntryBytes(entry);
  for (const auto& dim : entry.shape().dim()) {
    // Keeps the low 32 bits as a two's-complement value.
    variable.shape.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(dim.size())));
  }
  variable.dtype = static_cast<std::int32_t>(entry.dtype());
}

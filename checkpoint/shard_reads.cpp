// Data-shard names and reads of the bytes that an index entry describes.
#include <cstdio>
#include <stdexcept>

#include "checkpoint_reader.h"

namespace {

// Closes a shard stream on every way out of a read, so that the next read
// opens it afresh with a clear state.
class StreamCloser {
 public:
  explicit StreamCloser(std::fstream& stream) : stream_(stream) {}
  ~StreamCloser() { stream_.close(); }
  StreamCloser(const StreamCloser&) = delete;
  StreamCloser& operator=(const StreamCloser&) = delete;

 private:
  std::fstream& stream_;
};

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
  std::fstream& stream = shardStreams[static_cast<std::size_t>(shard)];
  if (!stream.is_open()) {
    // Unbuffered, so that the read below goes straight into the entry's
    // buffer: a stream buffer would take entries smaller than itself through
    // a copy, and cost an allocation on every open.
    stream.rdbuf()->pubsetbuf(nullptr, 0);
    stream.open(fileName, std::ios::in | std::ios::binary);
    if (!stream.is_open()) throw std::runtime_error("Cannot open data shard " + fileName);
  }
  const StreamCloser closer(stream);  // on every way out, an allocation failure included

  ByteBuffer bytes(static_cast<std::uint64_t>(entry.size()));
  const auto count = static_cast<std::streamsize>(bytes.size());
  const bool sought = static_cast<bool>(stream.seekg(static_cast<std::streamoff>(entry.offset()), std::ios::beg));
  if (sought) stream.read(bytes.data(), count);
  if (!sought || stream.gcount() != count) {
    throw std::runtime_error("Cannot read " + std::to_string(entry.size()) + " bytes at offset " +
                             std::to_string(entry.offset()) + " from data shard " + fileName);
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

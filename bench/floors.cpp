/*
 * Times the bare library work behind each job, so that a module's time can be set against it. The
 * SavedModel functions parse from an ifstream; the others open a File, have readAt fill a buffer
 * of exactly the stated size, then copy, parse or expand those bytes. No state is kept between
 * calls, so every call pays for its own open, read and allocation.
 */
#include "bench/floors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <google/protobuf/util/json_util.h>
#include <snappy.h>

#include "tensorflow/core/framework/types.pb.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tensorflow/core/protobuf/trackable_object_graph.pb.h"
#include "veldra/data/ArrayBuilder.hpp"

namespace bench {
namespace {

// An open file descriptor, closed by the destructor.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // Throwing here leaves the object unconstructed, so the destructor never runs with a negative
    // descriptor.
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  // A copy would hold the same descriptor, and the second destructor would close it again.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { ::close(fd_); }

  // Reads `size` bytes at `offset` into `buffer`: one pread, repeated only
  // when the kernel returns fewer bytes.
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
    while (size > 0) {
      const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      // Zero means the file ended before the range did; without this test the loop would never
      // finish.
      if (got <= 0) throw std::runtime_error("short read");
      // All three move together: if 6 of 10 bytes arrive, the next pread asks for 4, placed 6
      // further on in both buffer and file.
      buffer += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
  }

 private:
  int fd_;
};

template <typename T>
veldra::data::Array copyIntoArray(const char* bytes, const CheckpointVariable& variable) {
  veldra::data::ArrayDims dims;
  if (variable.shape.empty()) dims = {1, 1};
  // Shape {2, 3, 4} gives dims {4, 3, 2}, while a scalar's empty shape keeps the {1, 1} set above.
  // Only the dimension list is turned round; the bytes keep their file order.
  for (auto d = variable.shape.rbegin(); d != variable.shape.rend(); ++d) {
    dims.push_back(static_cast<std::uint64_t>(*d));
  }
  veldra::data::TypedArray<T> array = veldra::data::ArrayBuilder().newArray<T>(dims);
  // Relies on variable.size being the element count times sizeof(T): shape {2, 3} of float needs
  // 24.
  std::memcpy(array.begin(), bytes, variable.size);
  return array;
}

}  // namespace

std::string savedModelFloor(const std::string& path) {
  tensorflow::SavedModel message;
  std::ifstream stream(path, std::ios::in | std::ios::binary);
  if (!message.ParseFromIstream(&stream)) throw std::runtime_error("cannot parse " + path);
  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = false;
  // Fields without presence are printed even at their default value, which the printer otherwise
  // leaves out, so this makes the text longer.
  options.always_print_primitive_fields = true;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = true;
  std::string json;
  if (!google::protobuf::util::MessageToJsonString(message, &json, options).ok()) {
    throw std::runtime_error("cannot print " + path);
  }
  return json;
}

int savedModelParseFloor(const std::string& path) {
  tensorflow::SavedModel message;
  std::ifstream stream(path, std::ios::in | std::ios::binary);
  if (!message.ParseFromIstream(&stream)) throw std::runtime_error("cannot parse " + path);
  return message.meta_graphs_size();
}

veldra::data::Array checkpointFloor(const CheckpointVariable& variable) {
  const File shard(variable.shardPath);
  const std::unique_ptr<char[]> bytes(new char[variable.size]);
  shard.readAt(bytes.get(), variable.size, variable.offset);
  if (variable.dtype == tensorflow::DT_DOUBLE) return copyIntoArray<double>(bytes.get(), variable);
  // Every dtype but DT_DOUBLE lands here, so callers must pass 4-byte float data.
  return copyIntoArray<float>(bytes.get(), variable);
}

int objectGraphFloor(const LargeGraphCheckpoint& checkpoint) {
  // Declared outside the block so that the parsed nodes outlive the byte buffer.
  tensorflow::TrackableObjectGraph graph;
  {
    // The bytes go as soon as the graph is parsed, as the reader's do.
    const File shard(checkpoint.variable.shardPath);
    const std::unique_ptr<char[]> bytes(new char[checkpoint.graphSize]);
    shard.readAt(bytes.get(), checkpoint.graphSize, checkpoint.graphOffset);
    if (!graph.ParseFromArray(bytes.get(), static_cast<int>(checkpoint.graphSize))) {
      throw std::runtime_error("cannot parse the object graph");
    }
  }
  return graph.nodes_size();
}

std::size_t revisitedBlockFloor(const RevisitedBlockIndex& index) {
  const File file(index.path);
  const std::unique_ptr<char[]> bytes(new char[index.length]);
  file.readAt(bytes.get(), index.length, 0);
  std::string block;
  // The whole file is read, but only its first blockBytes are expanded: the block sits at offset 0
  // and the rest is the index.
  if (!snappy::Uncompress(bytes.get(), index.blockBytes, &block)) throw std::runtime_error("cannot expand the block");
  return block.size();
}

}  // namespace bench

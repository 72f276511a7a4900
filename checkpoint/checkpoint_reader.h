#ifndef PELGRIN_CHECKPOINT_CHECKPOINT_READER_H_
#define PELGRIN_CHECKPOINT_CHECKPOINT_READER_H_

#include <cstdint>
#include <string>

#include "checkpoint/graph_variables.h"
#include "checkpoint/index_table.h"
#include "checkpoint/variable_data.h"
#include "tensorflow/core/protobuf/tensor_bundle.pb.h"

// Reader of one TensorFlow tensor-bundle checkpoint: the index (a LevelDB
// table holding the bundle header under the empty key, one BundleEntryProto
// per tensor and the object graph under "_CHECKPOINTABLE_OBJECT_GRAPH") and
// the data shards beside it.
//
// A reader that exists is open: construction either succeeds or throws after
// releasing everything it obtained. It holds the index open (never mapped:
// see index_table.h) and, of the object graph, only what a node lookup
// needs (graph_variables.h); each data shard is opened for one read and
// closed again. Paths that are not regular files are refused without being
// opened. One reader serves one thread; it takes no locks. It is not
// copyable.
class CheckpointReader {
 public:
  // Opens the index at `indexPath`, reads the bundle header and the object
  // graph. Throws std::runtime_error with LevelDB's status text when the
  // index cannot be opened as a table (or a text of the same kind when the
  // path is no regular file or holds a NUL: see IndexFile::open), "Entry
  // not found" when the header or the graph entry is missing, "An unexpected message was found" when one of
  // them does not parse, "An unexpected message was found." when the graph
  // cannot be unwrapped or parsed, or a text naming the shard when the graph's
  // data shard cannot be read; std::length_error "vector too long" for a
  // negative shard count; std::bad_alloc when memory runs out.
  explicit CheckpointReader(std::string indexPath);

  // Releases everything it holds (of the index: its iterator, table, cache
  // and file, in that order). Throws nothing.
  ~CheckpointReader();

  CheckpointReader(const CheckpointReader&) = delete;
  CheckpointReader& operator=(const CheckpointReader&) = delete;

  // Whether `node` (a 0-based position in the object graph's node list) is a
  // variable: exactly one attribute, named exactly "VARIABLE_VALUE". If so,
  // fills the fresh `variable` with the tensor under the attribute's
  // checkpoint key and returns true; otherwise returns false and leaves
  // `variable` untouched. Exceptions of the tensor read pass through: a
  // std::runtime_error for an entry or shard that cannot be read,
  // std::bad_alloc for a size that cannot be allocated.
  bool readVariable(std::int32_t node, VariableData& variable);

  // File name of data shard `shard`: the index path up to its last '.'
  // (empty when it has none), ".data-", the shard number, "-of-" and the
  // shard count, both padded with '0' to at least five digits.
  std::string shardFileName(std::int32_t shard) const;

 private:
  // Parses the value under exactly `key` into `message`. Throws
  // std::runtime_error "Entry not found" when no entry has that key, and
  // "An unexpected message was found" when the value does not parse.
  void lookupEntry(const std::string& key, google::protobuf::MessageLite& message);

  // lookupEntry with the empty key.
  void readHeader(tensorflow::BundleHeaderProto& bundleHeader);

  // Reads the `size` bytes at `offset` of shard `shard_id` that `entry`
  // describes into a new buffer of exactly that length. The shard is opened
  // for the read (only if it is a regular file) and closed again. Throws
  // std::runtime_error when the shard number is out of range (nothing opened
  // or allocated), the shard cannot be opened or holds fewer bytes;
  // std::bad_alloc when the size cannot be allocated (a negative size
  // included).
  ByteBuffer readEntryBytes(const tensorflow::BundleEntryProto& entry);

  // Fills the fresh `variable` with the dtype, shape and bytes of the tensor
  // under `key`: the buffer first, then the dimensions (each narrowed to its
  // low 32 bits), then dtype. Throws what lookupEntry and readEntryBytes throw.
  void readTensor(std::string key, VariableData& variable);

  // Reads the object graph from its one-element string tensor (varint length,
  // four checksum bytes, the serialized graph) into `graph`. Throws
  // lookupEntry's and readEntryBytes' exceptions, and std::runtime_error
  // "An unexpected message was found." when the tensor cannot be unwrapped or
  // the graph does not parse.
  void readObjectGraph(GraphVariables& graph);

  std::string indexPath;
  IndexTable index;
  tensorflow::BundleHeaderProto header;
  GraphVariables objectGraph;
  std::int32_t numShards = 0;
};

#endif  // PELGRIN_CHECKPOINT_CHECKPOINT_READER_H_

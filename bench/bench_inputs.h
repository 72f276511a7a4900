#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Inputs that the benchmark writes for itself: SavedModel files made with the
// generated message classes and tensor-bundle checkpoints made with the
// fixture writer. Every function throws std::runtime_error when a file cannot
// be written.
namespace bench {

// Writes a SavedModel of about `targetBytes` at `path`: one meta graph with
// tags, a signature and a graph of many nodes (convolutions, additions,
// reads of variables, small constants with their values as a list), a
// library of functions with nodes of their own, and large constant tensors
// (two thirds of the bytes). All text is ASCII. Returns the file's size.
std::uint64_t writeSavedModel(const std::string& path, std::uint64_t targetBytes);

// Where one checkpoint variable lies.
struct CheckpointVariable {
  std::string indexPath;
  std::string shardPath;        // the data shard holding its bytes
  std::int32_t node = 0;        // its node number in the object graph
  std::int32_t dtype = 0;       // DT_FLOAT or DT_DOUBLE
  std::vector<std::int64_t> shape;
  std::uint64_t offset = 0;     // of its bytes in the shard
  std::uint64_t size = 0;       // number of bytes
};

// Writes a checkpoint at `folder`/variables.index whose object graph holds a
// root, a layer and one variable of `dtype` (DT_FLOAT or DT_DOUBLE) and
// `shape`, filled with a pattern of distinct values.
CheckpointVariable writeVariableCheckpoint(const std::string& folder, std::int32_t dtype,
                                           const std::vector<std::int64_t>& shape);

// A checkpoint with a large object graph.
struct LargeGraphCheckpoint {
  CheckpointVariable variable;  // a scalar variable near the end of the graph
  std::int32_t nodes = 0;
  std::uint64_t graphOffset = 0;  // of the serialized graph in shard 0, after its prefix
  std::uint64_t graphSize = 0;    // bytes of the serialized graph
  std::uint64_t entrySize = 0;    // bytes of its whole entry: prefix and graph
};

// Writes a checkpoint at `folder`/ckpt.index whose object graph has `nodes`
// nodes (at least 5): a root whose children are layers, each layer with a
// kernel and a bias variable (scalars with index entries of their own) and
// an optimizer slot for the kernel.
LargeGraphCheckpoint writeLargeGraphCheckpoint(const std::string& folder, std::int32_t nodes);

// Writes a checkpoint at `folder`/ckpt.index whose object graph has `nodes`
// nodes (at least 1), two bytes each but the last, a scalar float variable:
// the graph with the most nodes for its length.
LargeGraphCheckpoint writeEmptyNodesCheckpoint(const std::string& folder, std::int32_t nodes);

// An index whose one index block holds `entries` entries that all name one
// snappy block of `zeros` zero bytes (a valid block without entries), at the
// start of the file: a lookup visits every entry and finds nothing.
struct RevisitedBlockIndex {
  std::string path;
  std::uint64_t length = 0;      // of the file
  std::uint64_t blockBytes = 0;  // of the snappy block, its trailer not counted
  std::uint64_t zeros = 0;
};
RevisitedBlockIndex writeRevisitedBlockIndex(const std::string& folder, std::uint64_t zeros, std::size_t entries);

}  // namespace bench

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/bundle_writer.h"

// Checkpoints that the fuzz targets read and that their seeds are made of.
namespace pelgrin_fuzz {

// A well-formed checkpoint whose nodes cover every answer of the
// "checkpoint" road: a root that is no variable, float and double variables
// of zero to three dimensions and of an empty shape, an int32 variable, a
// node with two attributes, one whose attribute name is off by a letter, a
// variable whose key has no entry, one whose bytes are too few for its shape
// and one whose entry points into a shard that does not exist.
fixtures::BundleWriter referenceCheckpoint();

// Number of nodes in referenceCheckpoint()'s object graph.
std::int32_t referenceNodeCount();

// The split input of the checkpoint_parts target: parts joined by
// kPartSeparator, in this order (missing parts are empty, parts after the
// last tensor are ignored):
//   0 control: byte 0 is the node number asked for (0 when absent); byte 1
//     holds flags: kRawGraph, kSnappyIndex.
//   1 graph: a serialized TrackableObjectGraph, stored as the one-element
//     string tensor that wraps it; with kRawGraph the part is the stored
//     entry's bytes as they stand (length prefix and checksum included).
//   2 header: a BundleHeaderProto merged into the default header (one
//     little-endian shard); bytes that do not parse are stored as they are.
//   3 graph entry: a BundleEntryProto merged into the entry that points at
//     the graph's bytes in shard 0; stored as they are when they do not parse.
//   4, 5, ... pairs of tensor parts: a BundleEntryProto merged into the entry
//     made for the tensor (no dtype, an empty shape, shard 0, offset and size
//     of the bytes), then the tensor's bytes, appended to shard 0. Pair i is
//     stored under tensorKey(i); at most kMaxTensors pairs are used.
extern const char kPartSeparator[];
constexpr unsigned char kRawGraph = 1;
constexpr unsigned char kSnappyIndex = 2;
constexpr std::size_t kMaxTensors = 8;

// Index key of tensor pair `i` of a split input.
std::string tensorKey(std::size_t i);

// The parts of a split input; joinParts(splitParts(x)) gives x back.
std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size);
std::string joinParts(const std::vector<std::string>& parts);

// The checkpoint that a split input describes, and the node to ask for.
struct SplitCheckpoint {
  fixtures::BundleWriter writer;
  std::int32_t node = 0;
};
SplitCheckpoint checkpointFromParts(const std::vector<std::string>& parts);

// The serialized object graph that a split input stores: its graph part, or
// with kRawGraph what follows the length prefix and the checksum bytes, cut
// to the length (nothing when the part holds no whole prefix or is shorter
// than its length).
std::optional<std::string> serializedGraphOf(const std::vector<std::string>& parts);

}  // namespace pelgrin_fuzz

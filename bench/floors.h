#pragma once

#include <cstddef>
#include <string>

#include "bench/bench_inputs.h"
#include "veldra/data/Array.hpp"

// The floor of each road: the least that its job takes, measured beside the
// module. Every function throws std::runtime_error when its input cannot be
// read.
namespace bench {

// "saved_model": ParseFromIstream of the whole file into a
// tensorflow::SavedModel and MessageToJsonString with the road's print
// options, nothing else. Returns the JSON text.
std::string savedModelFloor(const std::string& path);

// "saved_model", the parse alone: ParseFromIstream of the whole file into a
// tensorflow::SavedModel. Returns the number of meta graphs.
int savedModelParseFloor(const std::string& path);

// "checkpoint": opens the shard, one pread of the variable's bytes into a new
// buffer, then one copy into a new array of the stand-in data-array layer
// whose dimensions are the shape reversed. Returns the array.
veldra::data::Array checkpointFloor(const CheckpointVariable& variable);

// Opening a checkpoint: one pread of the serialized object graph from its
// shard and ParseFromArray into a tensorflow::TrackableObjectGraph. Returns
// the number of nodes.
int objectGraphFloor(const LargeGraphCheckpoint& checkpoint);

// An index whose entries name one block again and again: one pread of the
// whole file and one expansion of the block, the least that finding no
// entry in it takes. Returns the block's expanded length.
std::size_t revisitedBlockFloor(const RevisitedBlockIndex& index);

}  // namespace bench

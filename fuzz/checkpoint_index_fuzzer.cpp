// The "checkpoint" road on an arbitrary index file: each input is the index,
// beside the data shard of the reference checkpoint. The node asked for is
// the input's length modulo the reference graph's node count, so inputs of
// different lengths reach different nodes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/checkpoint_plans.h"
#include "fuzz/fuzz_support.h"
#include "host/runner/inputs.h"

using pelgrin_fuzz::checkpointIndexPath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelgrin_fuzz::host();
  // Writes the reference index too; every input replaces it.
  pelgrin_fuzz::referenceCheckpoint().write(checkpointIndexPath());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelgrin_fuzz::writeFile(checkpointIndexPath(), data, size);
  const double node = static_cast<double>(size % static_cast<std::size_t>(pelgrin_fuzz::referenceNodeCount()));
  pelgrin_fuzz::checkedCall({pelgrin_host::charArray("checkpoint"), pelgrin_host::charArray(checkpointIndexPath()),
                             pelgrin_host::doubleArray({node})},
                            2);
  return 0;
}

// The "checkpoint" road on the reference checkpoint with fuzzed node
// numbers and output-slot counts: the third input is missing, an int32 array
// or a double array of zero to three elements (near the graph's node numbers,
// or any bit pattern: NaN, infinities, huge values), and the call has zero
// to four output slots or a negative count. The host passes its number of
// requested outputs, never more than a handful, so larger counts are left out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/checkpoint_plans.h"
#include "fuzz/fuzz_support.h"
#include "host/runner/inputs.h"

using pelgrin_fuzz::checkpointIndexPath;

namespace {

double nodeValue(FuzzedDataProvider& provider) {
  if (provider.ConsumeBool()) {
    const int near = provider.ConsumeIntegralInRange<int>(-2, pelgrin_fuzz::referenceNodeCount() + 1);
    return near + provider.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
  }
  const auto bits = provider.ConsumeIntegral<std::uint64_t>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelgrin_fuzz::host();
  pelgrin_fuzz::referenceCheckpoint().write(checkpointIndexPath());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::int32_t outputSlots =
      provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::int32_t>(0, 4)
                             : provider.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), -1);

  std::vector<veldra::data::Array> inputs = {pelgrin_host::charArray("checkpoint"),
                                             pelgrin_host::charArray(checkpointIndexPath())};
  const int count = provider.ConsumeIntegralInRange<int>(0, 3);
  switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:  // no third input
      break;
    case 1: {
      std::vector<std::int32_t> nodes;
      for (int i = 0; i < count; ++i) nodes.push_back(provider.ConsumeIntegral<std::int32_t>());
      inputs.push_back(pelgrin_host::int32Array(nodes));
      break;
    }
    default: {
      std::vector<double> nodes;
      for (int i = 0; i < count; ++i) nodes.push_back(nodeValue(provider));
      inputs.push_back(pelgrin_host::doubleArray(nodes));
    }
  }
  pelgrin_fuzz::checkedCall(inputs, outputSlots);
  return 0;
}

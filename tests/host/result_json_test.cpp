/*
 * Compares the exact JSON that checkpointResultJson writes for a result of two outputs, an array
 * of values and a dimension count.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "host/runner/result_json.h"
#include "veldra/data/ArrayBuilder.hpp"

using veldra::data::ArrayBuilder;

namespace {

// The copy has no bounds check, so values must not outnumber the elements that dims gives: six
// values for {3, 2}.
template <typename T>
pelgrin_host::CallResult resultOf(const std::vector<T>& values, veldra::data::ArrayDims dims, std::uint64_t ndims) {
  ArrayBuilder builder;
  veldra::data::TypedArray<T> array = builder.newArray<T>(dims);
  std::copy(values.begin(), values.end(), array.begin());
  pelgrin_host::CallResult result;
  result.outputs = {array, builder.newScalar<std::uint64_t>(ndims)};
  return result;
}

}  // namespace

TEST(CheckpointResultJson, WritesShortestRoundTripNumbersAndNamesTheOthers) {
  // JSON has no numbers for these, so they are expected as strings. Finite floats get the digits a
  // float needs: 0.1f is 0.1, without the longer tail it has as a double.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(pelgrin_host::checkpointResultJson(
                resultOf<float>({0.1f, -2.5f, std::nanf(""), inf, -inf, 3e38f}, {3, 2}, 2)),
            R"({"values":{"class":"single","dims":[3,2],"data":[0.1,-2.5,"NaN","Infinity","-Infinity",3e+38]},"ndims":2})");
  EXPECT_EQ(pelgrin_host::checkpointResultJson(resultOf<double>({0.1, 1.0 / 3}, {2}, 1)),
            R"({"values":{"class":"double","dims":[2],"data":[0.1,0.3333333333333333]},"ndims":1})");
  EXPECT_EQ(pelgrin_host::checkpointResultJson(resultOf<double>({}, {3, 0}, 2)),
            R"({"values":{"class":"double","dims":[3,0],"data":[]},"ndims":2})");
}

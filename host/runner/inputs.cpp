/*
 * Builds 1 by N input arrays from C++ strings and vectors, so that callers need not handle the
 * array builder themselves.
 */
#include "host/runner/inputs.h"

#include <algorithm>

#include "veldra/data/ArrayBuilder.hpp"

namespace pelgrin_host {
namespace {

template <typename T>
veldra::data::Array rowOf(const std::vector<T>& values) {
  veldra::data::ArrayBuilder builder;
  veldra::data::TypedArray<T> array = builder.newArray<T>({1, values.size()});
  // The array was created with values.size() elements, so the copy fills it exactly; an empty
  // vector copies nothing.
  std::copy(values.begin(), values.end(), array.begin());
  return array;
}

}  // namespace

veldra::data::Array charArray(const std::string& text) {
  std::u16string units;
  units.reserve(text.size());
  // Unsigned, so that byte 0xE9 becomes unit 0x00E9 and is not sign-extended.
  for (unsigned char c : text) units.push_back(c);
  return veldra::data::ArrayBuilder().newCharArray(units);
}

veldra::data::Array doubleArray(const std::vector<double>& values) { return rowOf(values); }

veldra::data::Array int32Array(const std::vector<std::int32_t>& values) { return rowOf(values); }

}  // namespace pelgrin_host

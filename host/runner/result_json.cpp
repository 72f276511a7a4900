/*
 * Formats the two outputs of a checkpoint call as one JSON object. The type of the first output
 * selects the element type, and its class name, dimensions and data are written in storage order;
 * the second output supplies the ndims number.
 */
#include "host/runner/result_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "veldra/data/TypedArray.hpp"

namespace pelgrin_host {
namespace {

template <typename T>
void appendNumber(std::string& out, T value) {
  // JSON has no literals for NaN and the infinities, so they are written as quoted strings.
  if (std::isnan(value)) {
    out += "\"NaN\"";
  } else if (std::isinf(value)) {
    out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  } else {
    char text[64];
    // Without a precision, to_chars() writes the shortest text that reads back as the same T, so a
    // float 0.1 prints as 0.1 and not with the digits of its double value. That takes at most 24
    // characters for a double, well within the buffer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
  }
}

// A 1 by 2 double array holding 0.5 and NaN gives
// {"class":"double","dims":[1,2],"data":[0.5,"NaN"]}.
template <typename T>
void appendValues(std::string& out, const veldra::data::Array& array, const char* className) {
  const veldra::data::TypedArray<T> values(array);
  out += "{\"class\":\"";
  out += className;
  out += "\",\"dims\":[";
  const veldra::data::ArrayDims dims = values.getDimensions();
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(dims[i]);
  }
  out += "],\"data\":[";
  for (const T* v = values.cbegin(); v != values.cend(); ++v) {
    if (v != values.cbegin()) out += ',';
    appendNumber(out, *v);
  }
  out += "]}";
}

}  // namespace

std::string checkpointResultJson(const CallResult& result) {
  if (result.outputs.size() < 2) throw std::runtime_error("the call returned fewer than two outputs");
  std::string out = "{\"values\":";
  const veldra::data::Array& values = result.outputs[0];
  switch (values.getType()) {
    case veldra::data::ArrayType::SINGLE:
      appendValues<float>(out, values, "single");
      break;
    case veldra::data::ArrayType::DOUBLE:
      appendValues<double>(out, values, "double");
      break;
    default:
      throw std::runtime_error("the values output is neither single nor double");
  }
  const veldra::data::TypedArray<std::uint64_t> ndims(result.outputs[1]);
  // The checked operator[] throws if this array is empty.
  out += ",\"ndims\":" + std::to_string(ndims[0]) + "}";
  return out;
}

}  // namespace pelgrin_host

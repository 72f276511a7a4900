#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "checkpoint/checkpoint_reader.h"
#include "gateway/user_errors.h"
#include "gateway/vok_function.h"
#include "tensorflow/core/framework/types.pb.h"

namespace {

// The two element types the host can take, DT_FLOAT and DT_DOUBLE, are
// neighbours: one unsigned test of the difference takes both.
static_assert(tensorflow::DT_DOUBLE == tensorflow::DT_FLOAT + 1);

bool isFloatOrDouble(std::int32_t dtype) {
  return static_cast<std::uint32_t>(dtype) - static_cast<std::uint32_t>(tensorflow::DT_FLOAT) <= 1u;
}

// The node number in `value`, truncated toward zero. A NaN, an infinity or a
// value whose truncation lies outside the 32-bit range gives the smallest
// 32-bit value, which names no node; the test is explicit because such a
// conversion is undefined in C++.
std::int32_t toNodeNumber(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

template <typename T>
veldra::data::TypedArray<T> VokFunction::createTypedArray(const VariableData& variable,
                                                          veldra::data::ArrayBuilder& builder) {
  veldra::data::ArrayDims dims;
  if (variable.shape.empty()) {
    dims = {1, 1};
  } else {
    // Reversed; each size widened with its sign, then taken as unsigned.
    dims.reserve(variable.shape.size());
    for (auto size = variable.shape.rbegin(); size != variable.shape.rend(); ++size) {
      dims.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(*size)));
    }
  }
  return builder.newArray<T>(dims);
}

template <typename T>
void VokFunction::storeValues(veldra::vok::ArgumentList& outputs, const VariableData& variable,
                              veldra::data::ArrayBuilder& builder) {
  veldra::data::TypedArray<T> values = createTypedArray<T>(variable, builder);
  T* first = values.begin();
  const std::size_t count = static_cast<std::size_t>(values.end() - first);
  // The stored bytes must hold every element of the shape; a longer entry is
  // accepted and its extra bytes ignored. A shorter one is a malformed
  // checkpoint, reported as such before any byte is read.
  if (count > variable.data.size() / sizeof(T)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
  if (count != 0) std::memcpy(first, variable.data.data(), count * sizeof(T));
  outputs[0] = std::move(values);
}

void VokFunction::exportCheckpointVariable(veldra::vok::ArgumentList& outputs,
                                           veldra::vok::ArgumentList& inputs,
                                           const std::string& indexPath) {
  // The reader's own failures reach the host unchanged.
  std::unique_ptr<CheckpointReader> reader(new CheckpointReader(indexPath));

  const veldra::data::TypedArray<double> nodeArray(inputs[2]);
  const std::int32_t node = toNodeNumber(nodeArray[0]);

  VariableData variable;
  try {
    if (!reader->readVariable(node, variable)) {
      reader.reset();
      raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
    }
  } catch (const std::runtime_error&) {
    reader.reset();
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }

  if (!isFloatOrDouble(variable.dtype)) {
    reader.reset();
    raiseError(tarn_cnn_dravolt::dra_volt::UnsupportedVariableDataType());
  }

  veldra::data::ArrayBuilder builder;
  if (variable.dtype == tensorflow::DT_FLOAT) {
    storeValues<float>(outputs, variable, builder);
  } else {  // DT_DOUBLE
    storeValues<double>(outputs, variable, builder);
  }
  outputs[1] = builder.newScalar<std::uint64_t>(variable.shape.size());
  reader.reset();
}

template veldra::data::TypedArray<float> VokFunction::createTypedArray<float>(
    const VariableData&, veldra::data::ArrayBuilder&);
template veldra::data::TypedArray<double> VokFunction::createTypedArray<double>(
    const VariableData&, veldra::data::ArrayBuilder&);

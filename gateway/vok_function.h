#pragma once

#include <string>

#include "checkpoint/variable_data.h"
#include "veldra/data/ArrayBuilder.hpp"
#include "veldra/vok/Function.hpp"

// The module's function object. pelgrin("saved_model", path) returns the JSON
// text of a SavedModel file; pelgrin("checkpoint", indexPath, node) returns a
// checkpoint variable's values, dimensions reversed, and its number of
// dimensions. Any other command returns nothing and raises nothing. Keeps no
// state between calls.
class VokFunction : public veldra::vok::Function {
 public:
  VokFunction() = default;
  ~VokFunction() override = default;

  // Reads inputs[0] (command) and inputs[1] (path) as character arrays before
  // looking at the command, then takes the command's road. Every failure
  // leaves as an exception.
  void operator()(veldra::vok::ArgumentList outputs, veldra::vok::ArgumentList inputs) override;

  // A new array of T whose dimensions are `variable`'s shape reversed (1 by 1
  // for a scalar); its elements are left as the builder made them.
  template <typename T>
  veldra::data::TypedArray<T> createTypedArray(const VariableData& variable,
                                               veldra::data::ArrayBuilder& builder);

 private:
  // The "saved_model" road: outputs[0] becomes the file's JSON text.
  static void exportSavedModel(veldra::vok::ArgumentList& outputs, const std::string& path);

  // The "checkpoint" road: outputs[0] the values of the node in inputs[2],
  // outputs[1] its number of dimensions.
  void exportCheckpointVariable(veldra::vok::ArgumentList& outputs,
                                veldra::vok::ArgumentList& inputs, const std::string& indexPath);

  // Creates the values array for `variable`, copies its stored elements in
  // and stores it in outputs[0].
  template <typename T>
  void storeValues(veldra::vok::ArgumentList& outputs, const VariableData& variable,
                   veldra::data::ArrayBuilder& builder);
};

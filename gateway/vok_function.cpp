/*
 * Reads the command and path as text, then runs the matching export, which fills the outputs
 * itself. An unmatched command falls through with the outputs untouched.
 */
#include "gateway/vok_function.h"

#include <cstring>

#include "gateway/saved_model_json.h"
#include "veldra/data/CharArray.hpp"

namespace {

// Exact comparison: length first, then bytes; no folding, no trimming.
bool isCommand(const std::string& text, const char* command) {
  const std::size_t length = std::strlen(command);
  // Testing the length first keeps memcmp within both buffers, and a text with an embedded NUL
  // can't match.
  return text.size() == length && std::memcmp(text.data(), command, length) == 0;
}

}  // namespace

void VokFunction::operator()(veldra::vok::ArgumentList outputs, veldra::vok::ArgumentList inputs) {
  const veldra::data::CharArray commandArray(inputs[0]);
  const veldra::data::CharArray pathArray(inputs[1]);
  const std::string command = commandArray.asciiText();
  const std::string path = pathArray.asciiText();

  if (isCommand(command, "saved_model")) {
    exportSavedModel(outputs, path);
  } else if (isCommand(command, "checkpoint")) {
    exportCheckpointVariable(outputs, inputs, path);
  }
}

void VokFunction::exportSavedModel(veldra::vok::ArgumentList& outputs, const std::string& path) {
  std::string json;
  savedModelToJson(path, json);
  veldra::data::ArrayBuilder builder;
  veldra::data::CharArray result = builder.newCharArray(json);
  // Assigned last, so a failure while reading or building leaves outputs[0] as it was.
  outputs[0] = std::move(result);
}

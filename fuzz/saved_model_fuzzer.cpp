// The "saved_model" road on arbitrary bytes: each input is the SavedModel
// file that the host asks the module to export as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "inputs.h"

namespace {

const std::string& modelPath() {
  static const std::string path = pelgrin_fuzz::workFile("saved_model.pb");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelgrin_fuzz::host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelgrin_fuzz::writeFile(modelPath(), data, size);
  pelgrin_fuzz::checkedCall({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(modelPath())}, 1);
  return 0;
}

/*
 * Builds the model folder's path from the PELGRIN_SHARED_DIR macro and makes test names by
 * replacing characters one for one.
 */
#include "tests/support/tf_models.h"

#include <cctype>

namespace pelgrin_test {

std::string tfModelsDir() { return std::string(PELGRIN_SHARED_DIR) + "/tf-models"; }

std::string testNameOf(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace pelgrin_test

#pragma once

#include <string>

namespace pelgrin_test {

// The folder of real TensorFlow files (tf-models/ of the shared folder that
// the build was configured with); the tests on them are built only when it
// is there.
std::string tfModelsDir();

// `path` with every character but letters and digits replaced by '_': the
// name of a test that takes the file as its parameter.
std::string testNameOf(const std::string& path);

}  // namespace pelgrin_test

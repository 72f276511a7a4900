#pragma once

#include <string>

namespace pelgrin_test {

// A new, empty folder that is removed with everything in it when the object
// goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `bytes` to `path`, replacing the file.
void writeFile(const std::string& path, const std::string& bytes);

// Number of file descriptors this process has open now.
int openDescriptorCount();

// The folder of real TensorFlow files, and whether it is there.
std::string tfModelsDir();

// `path` with every character but letters and digits replaced by '_': the
// name of a test that takes the file as its parameter.
std::string testNameOf(const std::string& path);

}  // namespace pelgrin_test

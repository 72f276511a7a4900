/*
 * Gives tests scratch folders, file writing, a descriptor count and path helpers. Failed setup
 * throws std::runtime_error, while a failed count returns -1.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pelgrin_test {

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/pelgrin-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing filesystem errors out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int openDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  // The surplus is constant, so compare two counts instead of reading one alone.
  return count;  // includes ".", ".." and the descriptor of dir itself
}

std::string tfModelsDir() { return std::string(PELGRIN_SHARED_DIR) + "/tf-models"; }

std::string testNameOf(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace pelgrin_test

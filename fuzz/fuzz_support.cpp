#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <google/protobuf/stubs/logging.h>

#include "veldra/data/diagnostics.hpp"

namespace pelgrin_fuzz {
namespace {

// The work folder; removed with the static objects at a normal exit.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelgrin-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) finding("cannot make a folder from " + pattern);
    path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const WorkDir& workDir() {
  static const WorkDir dir;
  return dir;
}

int entriesOf(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) finding(std::string("cannot list ") + folder);
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Open files: descriptors, and mappings of files (LevelDB's own environment
// maps an index file instead of keeping its descriptor; the module must do
// neither once a call is over).
int openDescriptors() { return entriesOf("/proc/self/fd"); }
int mappedFiles() { return entriesOf("/proc/self/map_files"); }

}  // namespace

void finding(const std::string& what) {
  std::fprintf(stderr, "pelgrin-fuzz: %s\n", what.c_str());
  std::abort();
}

pelgrin_host::Host& host() {
  // Never destroyed: unloading the module would unmap its coverage counters.
  static pelgrin_host::Host* const loaded = [] {
    // The protocol-buffer runtime logs every string field that is not UTF-8
    // to stderr; mutated inputs hold thousands a second.
    google::protobuf::SetLogHandler(nullptr);
    return new pelgrin_host::Host();
  }();
  return *loaded;
}

std::string workFile(const std::string& name) { return workDir().path() + "/" + name; }

void writeFile(const std::string& path, const void* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) finding("cannot write " + path);
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written <= 0) finding("cannot write " + path);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  close(fd);
}

void writeFile(const std::string& path, const std::string& bytes) { writeFile(path, bytes.data(), bytes.size()); }

void checkedCall(const std::vector<veldra::data::Array>& inputs, std::int32_t outputSlots) {
  const std::size_t arraysBefore = veldra::data::liveArrayCount();
  const int descriptorsBefore = openDescriptors();
  const int mapsBefore = mappedFiles();
  {
    const pelgrin_host::CallResult result = host().call(inputs, outputSlots);
    if (result.outputCallbacks + result.errorCallbacks != 1) {
      finding("the call made " + std::to_string(result.outputCallbacks) + " output and " +
              std::to_string(result.errorCallbacks) + " error callbacks (last error: " + result.errorText + ")");
    }
  }
  const std::size_t arrays = veldra::data::liveArrayCount();
  if (arrays != arraysBefore) {
    finding("the call left " + std::to_string(arrays - arraysBefore) + " array(s) alive");
  }
  const int descriptors = openDescriptors();
  if (descriptors != descriptorsBefore) {
    finding("the call left " + std::to_string(descriptors - descriptorsBefore) + " file descriptor(s) open");
  }
  const int maps = mappedFiles();
  if (maps != mapsBefore) finding("the call left " + std::to_string(maps - mapsBefore) + " file(s) mapped");
}

}  // namespace pelgrin_fuzz

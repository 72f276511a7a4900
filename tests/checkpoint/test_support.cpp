#include "tests/checkpoint/test_support.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <leveldb/env.h>
#include <leveldb/options.h>
#include <leveldb/status.h>
#include <leveldb/table.h>

#if defined(__SANITIZE_ADDRESS__)
// Allocations that cannot be satisfied must come back null (and end in
// std::bad_alloc) rather than stop the process; ASAN_OPTIONS may still
// override this.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace fs = std::filesystem;

WorkingDirectory::WorkingDirectory(const std::string& folder) : previous_(fs::current_path().string()) {
  fs::current_path(folder);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

namespace {

// A LevelDB random-access file that reads with a plain stream: the table
// reader's answers without the mapping of LevelDB's own environment.
class StreamFile : public leveldb::RandomAccessFile {
 public:
  explicit StreamFile(const std::string& path) : path_(path) {}
  leveldb::Status Read(std::uint64_t offset, std::size_t n, leveldb::Slice* result, char* scratch) const override {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(scratch, static_cast<std::streamsize>(n));
    *result = leveldb::Slice(scratch, static_cast<std::size_t>(in.gcount()));
    return leveldb::Status::OK();
  }

 private:
  std::string path_;
};

}  // namespace

std::string tableOpenFailure(const std::string& path) {
  // A file that does not open: LevelDB's own text for it.
  leveldb::Env* env = leveldb::Env::Default();
  leveldb::SequentialFile* rawFile = nullptr;
  leveldb::Status status = env->NewSequentialFile(path, &rawFile);
  if (!status.ok()) return status.ToString();
  delete rawFile;
  std::uint64_t length = 0;
  status = env->GetFileSize(path, &length);
  if (!status.ok()) return status.ToString();
  StreamFile file(path);
  leveldb::Table* rawTable = nullptr;
  status = leveldb::Table::Open(leveldb::Options(), &file, length, &rawTable);
  const std::unique_ptr<leveldb::Table> table(rawTable);
  return status.ok() ? std::string() : status.ToString();
}

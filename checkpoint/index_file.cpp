#include "checkpoint/index_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "checkpoint/block_entries.h"

leveldb::Status IndexFile::open(const std::string& path, std::unique_ptr<IndexFile>* file) {
  files::RegularFile opened(path);
  const std::string name = files::shownPath(path);
  if (!opened.isOpen()) {
    // As LevelDB's own environment reports a file that does not open.
    const std::string text = files::RegularFile::describe(opened.error());
    return opened.error() == ENOENT ? leveldb::Status::NotFound(name, text) : leveldb::Status::IOError(name, text);
  }
  file->reset(new IndexFile(std::move(opened), name));
  return leveldb::Status::OK();
}

namespace {

leveldb::Status overBudget() {
  return leveldb::Status::Corruption("index blocks are read more often than the index holds");
}

std::uint64_t budgetFor(std::uint64_t length) {
  constexpr std::uint64_t kLongest = (UINT64_MAX - IndexFile::kWorkSlack) / IndexFile::kWorkPerByte;
  return length > kLongest ? UINT64_MAX : IndexFile::kWorkPerByte * length + IndexFile::kWorkSlack;
}

}  // namespace

IndexFile::IndexFile(files::RegularFile file, std::string name)
    : file_(std::move(file)), name_(std::move(name)), budget_(budgetFor(file_.size())) {}

bool IndexFile::spend(std::uint64_t bytes) const {
  // Only work that is done counts; the sums stay within the budget, so
  // nothing wraps.
  std::uint64_t done = work_.load(std::memory_order_relaxed);
  do {
    if (bytes > budget_ - done) return false;
  } while (!work_.compare_exchange_weak(done, done + bytes, std::memory_order_relaxed));
  return true;
}

leveldb::Status IndexFile::Read(std::uint64_t offset, std::size_t n, leveldb::Slice* result, char* scratch) const {
  *result = leveldb::Slice();
  const std::uint64_t length = file_.size();
  // Written so that nothing can wrap around. A read shorter than a block's
  // trailer comes from a block size near 2^64 to which the table reader
  // added the trailer's length: the sum wrapped, and the reader would then
  // look for the trailer at its block's start plus that size.
  if (n < kBlockTrailerBytes || offset > length || n > length - offset) {
    return leveldb::Status::IOError(name_, std::strerror(EINVAL));
  }
  if (!spend(n)) return overBudget();
  int error = 0;
  const std::size_t got = file_.readAt(offset, scratch, n, &error);
  if (error != 0) return leveldb::Status::IOError(name_, std::strerror(error));
  // The file is shorter than it was when opened.
  if (got != n) return leveldb::Status::Corruption("truncated block read");
  if (!spend(storedBlockExpandedSize(scratch, n))) return overBudget();
  // The bytes of a block whose entries would lead the iterator outside it
  // never reach the table reader.
  if (storedBlockHasWrappingEntry(scratch, n)) return leveldb::Status::Corruption("bad entry in block");
  *result = leveldb::Slice(scratch, n);
  return leveldb::Status::OK();
}

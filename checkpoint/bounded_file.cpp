#include "bounded_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "block_entries.h"

BoundedFile::BoundedFile(std::unique_ptr<leveldb::RandomAccessFile> file, std::string name, std::uint64_t length)
    : file_(std::move(file)), name_(std::move(name)), length_(length) {}

namespace {

// Every read of a table is its footer or a block with its trailer (a type
// byte and a checksum): never fewer bytes than the trailer.
constexpr std::size_t kBlockTrailerBytes = 5;

}  // namespace

leveldb::Status BoundedFile::Read(std::uint64_t offset, std::size_t n, leveldb::Slice* result,
                                  char* scratch) const {
  // Written so that nothing can wrap around. A read shorter than a block's
  // trailer comes from a block size near 2^64 to which the table reader
  // added the trailer's length: the sum wrapped, and the reader would then
  // look for the trailer at its block's start plus that size.
  if (n < kBlockTrailerBytes || offset > length_ || n > length_ - offset) {
    *result = leveldb::Slice();
    return leveldb::Status::IOError(name_, std::strerror(EINVAL));
  }
  const leveldb::Status status = file_->Read(offset, n, result, scratch);
  // A short read LevelDB reports itself. The bytes of a block whose entries
  // would lead the iterator outside it never reach the table reader.
  if (status.ok() && result->size() == n && storedBlockHasWrappingEntry(result->data(), n)) {
    *result = leveldb::Slice();
    return leveldb::Status::Corruption("bad entry in block");
  }
  return status;
}

/*
 * Serves a regular file as a sequential input stream. position_ is the file offset of the next
 * read, not of the next character handed out: it already lies past whatever block_ still holds.
 * Both underflow(), which fills block_, and xsgetn(), which bypasses it, advance through
 * readNext().
 */
#include "files/regular_file_stream.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <system_error>
#include <utility>

namespace files {
namespace {

// Bytes read at a time for reads smaller than this.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

// The size is taken from file_, not from the moved-from parameter; this works because file_ is
// declared before end_.
RegularFileBuffer::RegularFileBuffer(RegularFile file) : file_(std::move(file)), end_(file_.size()) {}

void RegularFileBuffer::close() {
  file_ = RegularFile();
  end_ = position_;
  setg(nullptr, nullptr, nullptr);
}

std::size_t RegularFileBuffer::readNext(char* into, std::size_t n) {
  if (!file_.isOpen() || position_ >= end_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - position_));
  int error = 0;
  const std::size_t got = file_.readAt(position_, into, n, &error);
  position_ += got;
  if (error != 0) throw std::ios_base::failure("read failed", std::error_code(error, std::generic_category()));
  // A file that shrank ends where it ends now.
  if (got < n) end_ = position_;
  return got;
}

RegularFileBuffer::int_type RegularFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  block_.resize(kBlockBytes);
  const std::size_t got = readNext(block_.data(), block_.size());
  if (got == 0) return traits_type::eof();
  setg(block_.data(), block_.data(), block_.data() + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize RegularFileBuffer::xsgetn(char_type* s, std::streamsize count) {
  std::streamsize done = 0;
  // First what the block still holds.
  const std::streamsize held = std::min<std::streamsize>(count, egptr() - gptr());
  if (held > 0) {
    std::memcpy(s, gptr(), static_cast<std::size_t>(held));
    gbump(static_cast<int>(held));
    done = held;
  }
  // The rest goes straight into `s`, leaving block_ unfilled. For count = 100 with 30 bytes held,
  // 30 are copied and readNext() is asked for 70.
  while (done < count) {
    const std::size_t got = readNext(s + done, static_cast<std::size_t>(count - done));
    if (got == 0) break;
    done += static_cast<std::streamsize>(got);
  }
  return done;
}

std::streamsize RegularFileBuffer::showmanyc() {
  if (!file_.isOpen() || position_ >= end_) return -1;
  return static_cast<std::streamsize>(std::min<std::uint64_t>(end_ - position_, PTRDIFF_MAX));
}

RegularFileStream::RegularFileStream(const std::string& path) : std::istream(nullptr), buffer_(RegularFile(path)) {
  // The base is constructed before buffer_, so the buffer can only be attached here. rdbuf() also
  // clears the badbit left by the null buffer, so failbit must be set after it.
  rdbuf(&buffer_);
  if (!buffer_.file().isOpen()) setstate(std::ios::failbit);
}

}  // namespace files

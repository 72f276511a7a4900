/*
 * Opens a path only when it names a regular file, and reads it at explicit offsets. The
 * constructor stops at the first refusal and leaves the reason in error_. It sets fd_ and size_
 * only after the last check has passed, so a non-negative fd_ is what tells the destructor and
 * move assignment that there is a descriptor to close.
 */
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace files {
namespace {

// The reason to refuse what `status` describes; 0 for a regular file.
int refusalOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : RegularFile::kNotRegularFile;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    error_ = kNulInPath;
    return;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error_ = errno;
    return;
  }
  if ((error_ = refusalOf(status)) != 0) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  // The path may name another file by now.
  if (::fstat(fd, &status) != 0) {
    error_ = errno;
  } else {
    error_ = refusalOf(status);
  }
  // fd_ is still -1 here, so the destructor would not close this descriptor; it has to be closed
  // before returning.
  if (error_ != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)), size_(std::exchange(other.size_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test, self-assignment would close the descriptor and then keep its number as if
  // it were open.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t RegularFile::readAt(std::uint64_t offset, char* buffer, std::size_t n, int* error) const {
  constexpr auto kLastOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  *error = 0;
  std::size_t done = 0;
  while (done < n) {
    // Written so that nothing wraps: an offset that no file reaches is the
    // end of this one.
    if (offset > kLastOffset || done > kLastOffset - offset) break;
    // Each pass asks only for what is missing: with n = 10 and a first read of 4 bytes, the next
    // asks for 6 at offset + 4. The check above keeps that sum within off_t.
    const ssize_t got = ::pread(fd_, buffer + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::string RegularFile::describe(int error) {
  switch (error) {
    case kNotRegularFile:
      return "Not a regular file";
    case kNulInPath:
      return "Path holds a NUL character";
    default:
      return std::strerror(error);
  }
}

std::string shownPath(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace files

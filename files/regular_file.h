#ifndef PELGRIN_FILES_REGULAR_FILE_H_
#define PELGRIN_FILES_REGULAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

// A regular file opened for reading, owning its descriptor.
//
// The module runs inside its host's process, so a path may name anything:
// a folder, a FIFO whose open() would wait for a writer for ever, a device
// whose open() has effects of its own, or text with a NUL that the system
// would cut short. Only a regular file is opened, and nothing else is
// touched: a path that holds a NUL is refused first; the path is then
// examined with stat() (which opens nothing) and refused unless it is a
// regular file; only then is it opened, non-blocking (a FIFO put in its
// place meanwhile cannot make open() wait) and without becoming a
// controlling terminal, and the open descriptor is checked again. Reads are
// pread() calls, so nothing is mapped: a file that shrinks or fails while it
// is read gives a short read or an error, never a signal.
//
// Movable, not copyable. Reads may run concurrently; they share no position.
class RegularFile {
 public:
  // Reasons of a refusal that are no system error (errno values are
  // positive).
  static constexpr int kNotRegularFile = -1;  // a FIFO, a socket or a device
  static constexpr int kNulInPath = -2;

  // Not open; error() is 0.
  RegularFile() = default;

  // Opens `path` as described above. When it does not open, isOpen() is
  // false and error() says why: kNulInPath, kNotRegularFile, EISDIR for a
  // folder, or the errno of the failed stat() or open() (ENOENT, EACCES, ...).
  explicit RegularFile(const std::string& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Closes the descriptor, if any.
  ~RegularFile();

  bool isOpen() const { return fd_ >= 0; }
  int error() const { return error_; }

  // Length in bytes when the file was opened (fstat of the descriptor).
  std::uint64_t size() const { return size_; }

  // Reads up to `n` bytes at `offset` into `buffer`, retrying when a signal
  // interrupts the read and going on after a partial one. Returns the bytes
  // read, fewer than `n` only at the end of the file (an offset beyond any
  // file's reach reads nothing); on a read error returns what was read
  // before it and sets `*error` to its errno (otherwise `*error` is 0).
  std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t n, int* error) const;

  // The text for an error() value: the system's text for an errno, or
  // "Not a regular file", "Path holds a NUL character".
  static std::string describe(int error);

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

// `path` fit for a message: each NUL written as the two characters \0, so
// that a text handed on as a C string is not cut at it.
std::string shownPath(const std::string& path);

}  // namespace files

#endif  // PELGRIN_FILES_REGULAR_FILE_H_

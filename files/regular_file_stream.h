#ifndef PELGRIN_FILES_REGULAR_FILE_STREAM_H_
#define PELGRIN_FILES_REGULAR_FILE_STREAM_H_

#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "files/regular_file.h"

namespace files {

// Stream buffer that reads a RegularFile from its start, in order, up to the
// length that the file had when it was opened (a file that grows meanwhile
// cannot make the reader go on without end). Reads of a block or more go
// straight into the caller's memory. A read error throws
// std::ios_base::failure out of the buffer, which an istream turns into its
// badbit (and never into eofbit, so the reader can tell it from the end).
class RegularFileBuffer : public std::streambuf {
 public:
  // Reads `file`, which it takes over; a file that is not open reads as
  // empty.
  explicit RegularFileBuffer(RegularFile file);

  RegularFileBuffer(const RegularFileBuffer&) = delete;
  RegularFileBuffer& operator=(const RegularFileBuffer&) = delete;

  const RegularFile& file() const { return file_; }
  // Closes the file; what follows reads as the end.
  void close();

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* s, std::streamsize count) override;
  std::streamsize showmanyc() override;

 private:
  // Reads up to `n` bytes at the file position into `into`.
  std::size_t readNext(char* into, std::size_t n);

  RegularFile file_;
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
  std::vector<char> block_;
};

// An input stream on the regular file at a path (see RegularFile for what
// is refused and how). When the path does not open, the stream starts in
// its failed state (failbit) and reads nothing.
class RegularFileStream : public std::istream {
 public:
  explicit RegularFileStream(const std::string& path);

  bool is_open() const { return buffer_.file().isOpen(); }
  void close() { buffer_.close(); }

 private:
  RegularFileBuffer buffer_;
};

}  // namespace files

#endif  // PELGRIN_FILES_REGULAR_FILE_STREAM_H_

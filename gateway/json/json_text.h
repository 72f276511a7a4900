#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelgrin_json {

// A text built by appending, kept in chunks so that growing it never copies
// or moves what it holds, and moved into one string of its exact size at the
// end. (A string grown by doubling leaves its earlier buffers in the heap: up
// to twice the text more.) Not copyable.
class JsonText {
 public:
  // The most that room() hands out at once.
  static constexpr std::size_t kMaxRoom = 4096;

  JsonText() = default;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  void push_back(char c) {
    if (at_ == end_) grow(1);
    *at_++ = c;
  }
  void append(const char* data, std::size_t length) {
    if (static_cast<std::size_t>(end_ - at_) >= length) {
      std::memcpy(at_, data, length);
      at_ += length;
    } else {
      appendAcross(data, length);
    }
  }
  void append(std::string_view text) { append(text.data(), text.size()); }

  // At least `length` (at most kMaxRoom) writable bytes at the end of the
  // text; advance() then adds the first so many of them to it.
  char* room(std::size_t length) {
    if (static_cast<std::size_t>(end_ - at_) < length) grow(length);
    return at_;
  }
  void advance(std::size_t length) { at_ += length; }

  // Number of bytes appended so far.
  std::size_t size() const { return full_ + static_cast<std::size_t>(at_ - begin_); }

  // Appends the whole text to `out` with one allocation and empties this
  // text, releasing each chunk as soon as it has been copied.
  void moveTo(std::string& out);

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t used;
  };

  // Starts a new chunk of at least `length` bytes.
  void grow(std::size_t length);
  void appendAcross(const char* data, std::size_t length);

  std::vector<Chunk> chunks_;  // the full ones, oldest first
  std::unique_ptr<char[]> current_;
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::size_t full_ = 0;  // bytes in chunks_
  std::size_t nextChunk_ = 4096;
};

}  // namespace pelgrin_json

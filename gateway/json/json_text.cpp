/*
 * Retires the chunk being written to a list when more room is needed, and at the end joins the
 * list and the last chunk, in order, into one string.
 */
#include "gateway/json/json_text.h"

#include <algorithm>

namespace pelgrin_json {
namespace {

// Chunks grow from 4 KB, doubling, to this size, so that a small text costs
// little and a large one few allocations.
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

void JsonText::grow(std::size_t length) {
  if (current_ != nullptr) {
    // room() can ask for more than is left, so a chunk may be retired part full; its count is the
    // bytes written.
    const auto used = static_cast<std::size_t>(at_ - begin_);
    full_ += used;
    chunks_.push_back(Chunk{std::move(current_), used});
  }
  const std::size_t size = std::max(length, nextChunk_);
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  current_.reset(new char[size]);
  begin_ = at_ = current_.get();
  end_ = begin_ + size;
}

// Fills each chunk to its end: 10000 bytes into an empty text put 4096 in the first and 5904 in a
// second of 8192.
void JsonText::appendAcross(const char* data, std::size_t length) {
  while (length > 0) {
    if (at_ == end_) grow(1);
    const std::size_t part = std::min(length, static_cast<std::size_t>(end_ - at_));
    std::memcpy(at_, data, part);
    at_ += part;
    data += part;
    length -= part;
  }
}

void JsonText::moveTo(std::string& out) {
  out.reserve(out.size() + size());
  for (Chunk& chunk : chunks_) {
    out.append(chunk.bytes.get(), chunk.used);
    chunk.bytes.reset();
  }
  if (current_ != nullptr) out.append(begin_, static_cast<std::size_t>(at_ - begin_));
  chunks_.clear();
  current_.reset();
  begin_ = at_ = end_ = nullptr;
  full_ = 0;
  nextChunk_ = 4096;
}

}  // namespace pelgrin_json

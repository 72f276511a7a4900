/*
 * Takes raw storage for all streams in one block and constructs a stream in its slot only when
 * operator[] first meets that shard. built_ records which slots hold live objects, so destroy()
 * runs destructors on those alone before it frees the block; the destructor and move assignment
 * both go through it.
 */
#include "shard_streams.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

ShardStreams::ShardStreams(std::size_t count) {
  if (count == 0) return;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::fstream)) throw std::bad_alloc();
  // The nothrow form: a throwing new that cannot be satisfied aborts under
  // AddressSanitizer instead of throwing. The room is left untouched.
  void* room = ::operator new(count * sizeof(std::fstream), std::nothrow);
  if (room == nullptr) throw std::bad_alloc();
  room_ = static_cast<std::fstream*>(room);
  count_ = count;
}

ShardStreams::ShardStreams(ShardStreams&& other) noexcept
    : room_(std::exchange(other.room_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      built_(std::move(other.built_)) {
  other.built_.clear();
}

ShardStreams& ShardStreams::operator=(ShardStreams&& other) noexcept {
  if (this != &other) {
    destroy();
    room_ = std::exchange(other.room_, nullptr);
    count_ = std::exchange(other.count_, 0);
    built_ = std::move(other.built_);
    other.built_.clear();
  }
  return *this;
}

ShardStreams::~ShardStreams() { destroy(); }

std::fstream& ShardStreams::operator[](std::size_t shard) {
  if (std::find(built_.begin(), built_.end(), shard) == built_.end()) {
    // Growing the list first means that push_back() cannot throw once the stream exists; otherwise
    // a live stream could go unrecorded and destroy() would skip it.
    built_.reserve(built_.size() + 1);
    new (room_ + shard) std::fstream();
    built_.push_back(shard);
  }
  return room_[shard];
}

void ShardStreams::destroy() noexcept {
  for (const std::size_t shard : built_) room_[shard].~basic_fstream();
  built_.clear();
  ::operator delete(room_);
  room_ = nullptr;
  count_ = 0;
}

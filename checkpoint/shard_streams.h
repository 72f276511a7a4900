#ifndef PELGRIN_CHECKPOINT_SHARD_STREAMS_H_
#define PELGRIN_CHECKPOINT_SHARD_STREAMS_H_

#include <cstddef>
#include <fstream>
#include <vector>

// The reader's data-shard streams: room for one std::fstream per data shard,
// each built (closed) the first time its shard is used.
//
// The count comes from the checkpoint's header. The room for all of the
// streams is taken at once, so a count whose streams cannot be held fails
// here with std::bad_alloc; but no stream exists before its shard is read,
// so any count that can be held costs neither time nor touched memory (a
// header claiming tens of millions of shards would otherwise build them all
// and exhaust the host's memory). Movable, not copyable; one thread.
class ShardStreams {
 public:
  // No shards.
  ShardStreams() = default;

  // Room for `count` streams. Throws std::bad_alloc when it cannot be had.
  explicit ShardStreams(std::size_t count);

  ShardStreams(ShardStreams&& other) noexcept;
  ShardStreams& operator=(ShardStreams&& other) noexcept;
  ShardStreams(const ShardStreams&) = delete;
  ShardStreams& operator=(const ShardStreams&) = delete;

  // Destroys, and so closes, the streams that were built.
  ~ShardStreams();

  std::size_t size() const noexcept { return count_; }

  // The stream of shard `shard`, which must be below size(); built closed on
  // first use. Throws std::bad_alloc when its bookkeeping cannot grow.
  std::fstream& operator[](std::size_t shard);

 private:
  void destroy() noexcept;

  std::fstream* room_ = nullptr;
  std::size_t count_ = 0;
  // Shards whose stream has been built; a reader reads a few shards at most.
  std::vector<std::size_t> built_;
};

#endif  // PELGRIN_CHECKPOINT_SHARD_STREAMS_H_

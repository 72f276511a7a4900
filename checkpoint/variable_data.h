#ifndef PELGRIN_CHECKPOINT_VARIABLE_DATA_H_
#define PELGRIN_CHECKPOINT_VARIABLE_DATA_H_

#include <cstdint>
#include <memory>
#include <vector>

// Owned bytes of one stored tensor, with their count.
//
// A ByteBuffer either holds no buffer (default-constructed or moved from) or
// exactly one heap block of size() bytes, released by its destructor. It is
// movable, not copyable.
class ByteBuffer {
 public:
  // No buffer: data() is null, size() is 0 and the object tests false.
  ByteBuffer() = default;

  // One allocation of exactly `size` bytes, left uninitialised (the caller
  // fills them, so they are not written twice). A buffer of 0 bytes exists
  // and tests true. Throws std::bad_alloc when the bytes cannot be had; a
  // negative length from a file, taken as an unsigned count, ends there too.
  explicit ByteBuffer(std::uint64_t size);

  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // The first byte; null when there is no buffer.
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }

  // Number of bytes; 0 when there is no buffer.
  std::uint64_t size() const { return size_; }

  // Whether a buffer exists (possibly of 0 bytes).
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::uint64_t size_ = 0;
};

// One tensor as the checkpoint reader delivers it.
//
// Default-constructed it is empty: dtype 0, no dimensions, no buffer. The
// reader fills it once; the record owns its buffer and is never copied.
struct VariableData {
  VariableData() = default;
  VariableData(const VariableData&) = delete;
  VariableData& operator=(const VariableData&) = delete;

  // TensorFlow DataType value exactly as stored (1 float, 2 double, ...).
  std::int32_t dtype = 0;
  // Dimension sizes, outermost first; empty for a scalar.
  std::vector<std::int32_t> shape;
  // The tensor's bytes exactly as stored in its data shard.
  ByteBuffer data;
};

#endif  // PELGRIN_CHECKPOINT_VARIABLE_DATA_H_

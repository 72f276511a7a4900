#ifndef PELGRIN_CHECKPOINT_SHARD_ALLOCATOR_H_
#define PELGRIN_CHECKPOINT_SHARD_ALLOCATOR_H_

#include <cstddef>
#include <limits>
#include <new>

// Standard allocator whose memory comes from the nothrow operator new, with
// std::bad_alloc thrown here when it returns null. The shard count comes from
// the file, so the shard-stream vector can ask for any amount; a throwing new
// that cannot be satisfied would abort the process under AddressSanitizer
// instead of throwing.
template <class T>
struct NothrowAllocator {
  using value_type = T;

  NothrowAllocator() = default;
  template <class U>
  NothrowAllocator(const NothrowAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* memory = ::operator new(count * sizeof(T), std::nothrow);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }

  void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory); }
};

template <class T, class U>
bool operator==(const NothrowAllocator<T>&, const NothrowAllocator<U>&) noexcept {
  return true;
}

template <class T, class U>
bool operator!=(const NothrowAllocator<T>&, const NothrowAllocator<U>&) noexcept {
  return false;
}

#endif  // PELGRIN_CHECKPOINT_SHARD_ALLOCATOR_H_

// Allocation in the fuzzers' processes as in a build without sanitizers, and
// the sanitizers' defaults. Compiled into every fuzzer executable.
//
// Lengths in a malformed file can ask for any amount of memory: LevelDB
// allocates the blocks that an index names before it compares them with the
// file, the reader allocates an entry's size before it reads the shard. In
// the host such a request is granted lazily (untouched pages cost nothing)
// or refused with std::bad_alloc. Under AddressSanitizer a throwing new that
// fails aborts, and a granted large block is slow and costs shadow memory.
// So the throwing and nothrow forms of new and their deletes are replaced:
//  - small blocks come from malloc, so AddressSanitizer checks every byte;
//  - blocks of kLargeBlock bytes or more are mapped directly, as the C
//    library maps them, and refused as it refuses them; each ends at an
//    inaccessible page, so reading past its end faults, and LeakSanitizer
//    scans it for pointers. Only pages that are touched count toward
//    libFuzzer's memory limit, as they count in the host;
//  - a refused allocation throws std::bad_alloc (or returns null).
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

// Allocations by malloc above 256 MiB fail: nothing legitimate needs that
// much for inputs of a few kilobytes; the host arrays' refusal path stays
// under test without slow sanitizer bookkeeping.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1";
}

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

constexpr std::size_t kLargeBlock = std::size_t{64} << 20;

struct Mapping {
  void* base;
  std::size_t length;
};

// Large blocks by their first byte. The map's own nodes are small blocks.
std::mutex largeBlocksMutex;
std::map<void*, Mapping>& largeBlocks() {
  static auto* blocks = new std::map<void*, Mapping>;
  return *blocks;
}

void* allocateLarge(std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t aligned = (size + 15) / 16 * 16;
  const std::size_t pages = (aligned + page - 1) / page * page;
  if (aligned < size || pages < aligned || pages + page < pages) return nullptr;
  void* base = mmap(nullptr, pages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* end = static_cast<char*>(base) + pages;
  mprotect(end, page, PROT_NONE);
  void* block = end - aligned;
  try {
    const std::lock_guard<std::mutex> lock(largeBlocksMutex);
    largeBlocks()[block] = Mapping{base, pages + page};
  } catch (...) {
    munmap(base, pages + page);
    return nullptr;
  }
  __lsan_register_root_region(block, aligned);
  return block;
}

void* allocate(std::size_t size) noexcept {
  if (size >= kLargeBlock) return allocateLarge(size);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void release(void* memory) noexcept {
  if (memory == nullptr || __sanitizer_get_ownership(memory)) {
    std::free(memory);
    return;
  }
  Mapping mapping{};
  {
    const std::lock_guard<std::mutex> lock(largeBlocksMutex);
    const auto found = largeBlocks().find(memory);
    if (found == largeBlocks().end()) {
      std::free(memory);  // not ours: let AddressSanitizer report it
      return;
    }
    mapping = found->second;
    largeBlocks().erase(found);
  }
  const std::size_t scanned =
      static_cast<std::size_t>(static_cast<char*>(mapping.base) + mapping.length - static_cast<char*>(memory)) -
      static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  __lsan_unregister_root_region(memory, scanned);
  munmap(mapping.base, mapping.length);
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }

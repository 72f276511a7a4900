#pragma once

#include <cstdint>
#include <functional>

namespace bench {

// Peak resident memory that one run of `run` adds, in bytes. Forks; the child
// first runs `warm` (a small call of the same road, which faults in the code
// and first-use state so that they are not counted), returns the free pages
// of its heap to the system (malloc_trim), resets its peak
// resident size (/proc/self/clear_refs "5"), runs `run` once and reports its
// peak (VmHWM) minus its resident size just before `run`. So the figure holds
// everything the call touched: heap, stack, file pages mapped during the call
// and the result until the call returned; the page
// cache is not counted. The parent's memory is untouched. Throws
// std::runtime_error when the child fails or reports nothing.
std::uint64_t peakMemory(const std::function<void()>& warm, const std::function<void()>& run);

// Runs `check` in a forked child and returns its answer (false when it
// throws or the child fails), so that what the check allocates (the library
// printer's gigabytes, say) never becomes free heap of this process, which
// every later peak-memory child would inherit. Flushes stdout before the
// child ends.
bool holdsInChild(const std::function<bool()>& check);

}  // namespace bench

/*
 * Each function object holds one heap-allocated handle from construction to destruction, and an
 * atomic counter tracks the handles still out.
 */
#include "veldra/vok/Function.hpp"

#include <atomic>

#include "veldra/engine/Exception.hpp"
#include "vok_standin/function_impl.hpp"

namespace {

// What the stand-in hands out as an implementation handle.
struct FunctionImpl {
  int unused = 0;
};

std::atomic<std::size_t> liveImpls{0};
std::atomic<bool> failNext{false};

}  // namespace

extern "C" void* vokGetFunctionImpl() {
  // exchange clears the flag as it reads it, so one armed failure hits one call.
  if (failNext.exchange(false)) {
    throw veldra::engine::Exception("The host cannot create a function implementation.");
  }
  void* impl = new FunctionImpl;
  liveImpls.fetch_add(1);
  return impl;
}

extern "C" void vokDestroyFunctionImpl(void* impl) {
  if (impl == nullptr) return;
  delete static_cast<FunctionImpl*>(impl);
  liveImpls.fetch_sub(1);
}

namespace vok_standin {

std::size_t liveFunctionImpls() noexcept { return liveImpls.load(); }

void failNextFunctionImpl() noexcept { failNext.store(true); }

}  // namespace vok_standin

namespace veldra::vok {

// If this throws, the destructor does not run, so no handle is given back.
Function::Function() : impl_(vokGetFunctionImpl()) {}

Function::~Function() { vokDestroyFunctionImpl(impl_); }

void Function::operator()(ArgumentList, ArgumentList) {}

}  // namespace veldra::vok

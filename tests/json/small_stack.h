#pragma once

#include <cstddef>
#include <functional>

namespace json_test {

// The usual stack of a thread on the host's platform.
constexpr std::size_t kSmallStack = std::size_t{1} << 20;

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it.
void runOnStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace json_test

#pragma once

#include <cstddef>

// Controls of the stand-in plug-in interface, for the stand-in host and tests.
namespace vok_standin {

// Implementation handles handed out by vokGetFunctionImpl and not yet given
// back.
std::size_t liveFunctionImpls() noexcept;

// Makes the next vokGetFunctionImpl call throw veldra::engine::Exception.
void failNextFunctionImpl() noexcept;

}  // namespace vok_standin

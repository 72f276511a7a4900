/*
 * Implements the base exception, which owns its message, so the pointer from what() stays valid
 * until the object is changed or destroyed.
 */
#include "veldra/Exception.hpp"

#include <utility>

#include "veldra/data/ArrayException.hpp"

namespace veldra {

Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

}  // namespace veldra

namespace veldra::data::detail {

ArrayException::~ArrayException() = default;

}  // namespace veldra::data::detail

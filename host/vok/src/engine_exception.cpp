/*
 * Constructs and destroys the engine's exceptions; the identifier is kept beside the base's text
 * and handed out as a copy.
 */
#include "veldra/engine/Exception.hpp"

#include <utility>

namespace veldra::engine {

Exception::~Exception() = default;

VELDRAException::VELDRAException(std::string message, std::string messageID)
    : Exception(std::move(message)), messageID_(std::move(messageID)) {}

VELDRAException::~VELDRAException() = default;

std::string VELDRAException::getMessageID() const { return messageID_; }

}  // namespace veldra::engine

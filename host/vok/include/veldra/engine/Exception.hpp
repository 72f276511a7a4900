#pragma once

#include <string>

#include "veldra/Exception.hpp"

namespace veldra::engine {

// An error of the host engine's interface, with a text and no identifier.
class Exception : public veldra::Exception {
 public:
  using veldra::Exception::Exception;
  ~Exception() override;
};

// An engine error that carries a message identifier as well.
class VELDRAException : public Exception {
 public:
  VELDRAException(std::string message, std::string messageID);
  ~VELDRAException() override;

  std::string getMessageID() const;

 private:
  std::string messageID_;
};

}  // namespace veldra::engine

#pragma once

#include <string>

#include "foundation/core/except/IException.hpp"

namespace foundation::core::except {

// An error meant for the host's user, with the identifier under which the
// host reports it.
class IUserException : public IException {
 public:
  IUserException() = default;
  IUserException(const IUserException&) = default;
  ~IUserException() noexcept override;

  // Text conversions between 8-bit and 16-bit strings, code unit by code unit
  // (an 8-bit byte is taken as Latin-1; a 16-bit unit above 0xFF becomes '?').
  virtual std::u16string convert_str(const std::string& text) const;
  virtual std::string convert_str(const std::u16string& text) const;

  // The message text as 16-bit text.
  virtual std::u16string ToUstringImpl() const;

  // The error identifier: component, a colon and the message id.
  virtual std::string GetErrorId() const = 0;

 protected:
  IUserException& operator=(const IUserException&) = default;
};

}  // namespace foundation::core::except

#pragma once

#include <string>

#include "foundation/core/except/IUserException.hpp"
#include "resource_core/BaseMsgID.hpp"

namespace foundation::core::except {

// A user error named by a message identifier of the catalogue.
class IMsgIDException : public IUserException {
 public:
  IMsgIDException() = default;
  IMsgIDException(const IMsgIDException&) = default;
  ~IMsgIDException() noexcept override;

  // The catalogue text of the message, as 16-bit text.
  virtual std::u16string GetUnicodeMessageTxt() const;

  // The identifier the exception was built from.
  virtual const resource_core::BaseMsgID& GetMsgID() const = 0;

 protected:
  IMsgIDException& operator=(const IMsgIDException&) = default;

  // The error identifier of `msgID`: its component, a colon, its id.
  std::string get_error_id(const resource_core::BaseMsgID& msgID) const;
};

}  // namespace foundation::core::except

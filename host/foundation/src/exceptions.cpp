/*
 * Turns foundation exceptions into text. what() takes the catalogue text for an exception with a
 * message identifier and a fixed text for others, and the 16-bit variants widen that 8-bit text
 * through convert_str().
 */
#include "foundation/core/except/IException.hpp"
#include "foundation/core/except/IMsgIDException.hpp"
#include "foundation/core/except/IUserException.hpp"
#include "message_catalogue.h"

namespace foundation::core::except {

IException::~IException() noexcept = default;

const char* IException::what() const noexcept {
  // The root class has no identifier, so the object's dynamic type decides. Both possible results
  // are static text, so nothing is allocated or stored.
  if (const auto* withID = dynamic_cast<const IMsgIDException*>(this)) {
    return detail::catalogueText(withID->GetMsgID());
  }
  return "Unknown error.";
}

IUserException::~IUserException() noexcept = default;

std::u16string IUserException::convert_str(const std::string& text) const {
  std::u16string wide;
  wide.reserve(text.size());
  // The unsigned type keeps byte 0xE9 as unit 0x00E9; a signed char would be sign-extended to
  // 0xFFE9.
  for (unsigned char c : text) wide.push_back(c);
  return wide;
}

std::string IUserException::convert_str(const std::u16string& text) const {
  std::string narrow;
  narrow.reserve(text.size());
  // Each unit yields one byte, so 0x20AC becomes a single '?' and a surrogate pair becomes two.
  for (char16_t c : text) narrow.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return narrow;
}

std::u16string IUserException::ToUstringImpl() const { return convert_str(std::string(what())); }

IMsgIDException::~IMsgIDException() noexcept = default;

std::u16string IMsgIDException::GetUnicodeMessageTxt() const {
  return convert_str(std::string(detail::catalogueText(GetMsgID())));
}

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& msgID) const {
  return msgID.component() + ":" + msgID.id();
}

}  // namespace foundation::core::except

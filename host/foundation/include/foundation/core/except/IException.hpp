#pragma once

#include <boost/exception/exception.hpp>

namespace foundation::core::except {

// Root of the foundation library's exceptions: clonable and rethrowable
// through Boost's clone_base, and a boost::exception.
class IException : public boost::exception_detail::clone_base, public boost::exception {
 public:
  IException() = default;
  IException(const IException&) = default;
  ~IException() noexcept override;

  // The message text. For an exception that carries a message identifier it
  // is the catalogue text of that message. The text lives at least as long as
  // the object.
  virtual const char* what() const noexcept;

 protected:
  IException& operator=(const IException&) = default;
};

}  // namespace foundation::core::except

#pragma once

#include <exception>
#include <string>

namespace veldra {

// Base of every exception that the host's interfaces throw. Carries one
// message text, returned by what().
class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const char* what() const noexcept override;

 private:
  std::string message_;
};

}  // namespace veldra

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/except/IUserException.hpp"

// Controls of the stand-in array runtime, for the stand-in host and tests.
namespace rq_standin {

// What do_legacy_rq_error saw of one user error, read through its virtual
// operations at the moment it arrived.
struct LegacyError {
  std::string errorId;         // GetErrorId()
  std::string text;            // what()
  bool hasMsgID = false;       // the error is an IMsgIDException
  std::string component;       // GetMsgID().component()
  std::string id;              // GetMsgID().id()
  std::size_t argumentCount = 0;
};

// Every user error received since the last clearLegacyErrors(), oldest first.
const std::vector<LegacyError>& legacyErrors() noexcept;
void clearLegacyErrors() noexcept;

// Runs `hook` on each user error after recording it; the hook may throw, and
// its exception then leaves do_legacy_rq_error. An empty hook removes it.
void setLegacyErrorHook(std::function<void(const foundation::core::except::IUserException&)> hook);

}  // namespace rq_standin

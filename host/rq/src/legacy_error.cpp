/*
 * Keeps a process-wide log of user errors and an optional hook. do_legacy_rq_error() copies what
 * it needs out of the error, appends the copy to the log and then runs the hook.
 */
#include <utility>

#include "foundation/core/except/IMsgIDException.hpp"
#include "matrix/detail/do_legacy_rq_error.hpp"
#include "rq_standin/legacy_error_log.hpp"

namespace rq_standin {
namespace {

// A local static is built on first use, so the log is ready even if it is needed during static
// initialisation elsewhere.
std::vector<LegacyError>& log() {
  static std::vector<LegacyError> errors;
  return errors;
}

std::function<void(const foundation::core::except::IUserException&)>& hook() {
  static std::function<void(const foundation::core::except::IUserException&)> current;
  return current;
}

}  // namespace

// This is the live log, not a snapshot: copy it before clearing if the entries are still needed.
const std::vector<LegacyError>& legacyErrors() noexcept { return log(); }

void clearLegacyErrors() noexcept { log().clear(); }

void setLegacyErrorHook(std::function<void(const foundation::core::except::IUserException&)> h) {
  hook() = std::move(h);
}

}  // namespace rq_standin

namespace matrix::detail {

void do_legacy_rq_error(const foundation::core::except::IUserException& error) {
  rq_standin::LegacyError seen;
  seen.errorId = error.GetErrorId();
  seen.text = error.what();
  if (const auto* withID = dynamic_cast<const foundation::core::except::IMsgIDException*>(&error)) {
    seen.hasMsgID = true;
    seen.component = withID->GetMsgID().component();
    seen.id = withID->GetMsgID().id();
    seen.argumentCount = withID->GetMsgID().arguments().size();
  }
  // Recording comes before the hook because the hook may throw, and the error must be in the log
  // even then.
  rq_standin::log().push_back(std::move(seen));
  if (rq_standin::hook()) rq_standin::hook()(error);
}

}  // namespace matrix::detail

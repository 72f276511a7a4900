#pragma once

#include "foundation/core/except/IUserException.hpp"

namespace matrix::detail {

// Receives a user error before the caller throws it. Records it (see
// rq_standin/legacy_error_log.hpp) and returns, unless a hook installed there
// throws, in which case the hook's exception leaves this routine.
void do_legacy_rq_error(const foundation::core::except::IUserException& error);

}  // namespace matrix::detail

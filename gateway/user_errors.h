#pragma once

#include <exception>

#include "foundation/core/except/Exception.hpp"
#include "gateway/message_ids.h"
#include "matrix/detail/do_legacy_rq_error.hpp"

// The user error for a message identifier class: a foundation exception that
// is also a std::exception (and not a std::runtime_error).
template <typename MsgID>
using UserError = foundation::core::except::Exception<MsgID, std::exception, void>;

using SavedModelInvalidError = UserError<tarn_cnn_dravolt::dra_volt::SavedModelInvalid>;
using UnsupportedVariableDataTypeError =
    UserError<tarn_cnn_dravolt::dra_volt::UnsupportedVariableDataType>;

// Raises the user error for `msgID`: builds it, hands it to the host's error
// routine, and throws it when that routine returns. An exception of the
// routine's own leaves in its place. Never returns.
template <typename MsgID>
[[noreturn]] void raiseError(const MsgID& msgID) {
  const UserError<MsgID> error(msgID);
  matrix::detail::do_legacy_rq_error(error);
  throw error;
}

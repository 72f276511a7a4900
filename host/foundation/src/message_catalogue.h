#pragma once

#include "resource_core/BaseMsgID.hpp"

namespace foundation::detail {

// The catalogue text of `msgID`'s message, or a general text naming no
// message when the catalogue has none for it. The text is static.
const char* catalogueText(const resource_core::BaseMsgID& msgID) noexcept;

}  // namespace foundation::detail

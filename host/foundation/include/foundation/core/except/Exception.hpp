#pragma once

#include <string>

#include "foundation/core/except/IMsgIDException.hpp"

namespace foundation::core::except {

// The exception for one message-identifier class MsgID: a message-identifier
// exception that is also a StdBase (std::exception), so that handlers of
// either family catch it. It keeps its own copy of the identifier and the
// error identifier computed once from it.
template <typename MsgID, typename StdBase, typename Extra>
class Exception : public IMsgIDException, public StdBase {
 public:
  explicit Exception(const MsgID& id)
      : IMsgIDException(), StdBase(), msgID(id), errorId(get_error_id(id)) {}

  Exception(const Exception& other)
      : IMsgIDException(other), StdBase(other), msgID(other.msgID), errorId(other.errorId) {}

  ~Exception() noexcept override {}

  const boost::exception_detail::clone_base* clone() const override { return new Exception(*this); }

  void rethrow() const override { throw Exception(*this); }

  const char* what() const noexcept override { return IException::what(); }

  std::string GetErrorId() const override { return errorId; }

  const resource_core::BaseMsgID& GetMsgID() const override { return msgID; }

 private:
  MsgID msgID;
  std::string errorId;
};

}  // namespace foundation::core::except

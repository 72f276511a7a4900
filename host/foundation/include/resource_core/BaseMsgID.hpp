#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

namespace resource_core {

// One argument of a catalogue message: an 8-byte value copied bit for bit,
// an 8-bit string or a 16-bit string.
using MsgArg = boost::variant<std::uint64_t, std::string, std::u16string>;

// Names one message of the host's message catalogue: the catalogue component
// that holds it, its id within the component, and the arguments that go with
// it. A plain value type; copies own their own storage.
class BaseMsgID {
 public:
  BaseMsgID(std::string component, std::string id)
      : component_(std::move(component)), id_(std::move(id)) {}

  const std::vector<MsgArg>& arguments() const noexcept { return args_; }
  const std::string& component() const noexcept { return component_; }
  const std::string& id() const noexcept { return id_; }

 private:
  std::vector<MsgArg> args_;
  std::string component_;
  std::string id_;
};

}  // namespace resource_core

#pragma once

#include <string>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>

// Small helpers of the JSON writer's tests.
namespace json_test {

// The module writer's text of `message`, or "refused" when it refuses it.
std::string moduleText(const google::protobuf::Message& message);

// The library printer's text of `message`, or "error" when it reports one.
std::string libraryText(const google::protobuf::Message& message);

// `message` serialized deterministically (map entries in key order), as
// the library printer sees it.
std::string wireOf(const google::protobuf::Message& message);

// An Any holding `value`, serialized deterministically, under its type URL.
google::protobuf::Any anyOf(const google::protobuf::Message& value);

// An Any with the given URL and raw value bytes.
google::protobuf::Any rawAny(const std::string& url, const std::string& value);

}  // namespace json_test

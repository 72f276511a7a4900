/*
 * Gives the JSON text of a message by either printer, with a fixed word in place of a failure, and
 * builds wire bytes and Any values. anyOf goes through wireOf, so equal messages give equal Any
 * bytes.
 */
#include "tests/json/json_support.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "gateway/json/message_json.h"
#include "tests/support/library_json.h"

namespace json_test {

std::string moduleText(const google::protobuf::Message& message) {
  std::string json;
  return pelgrin_json::appendMessageJson(message, json) ? json : "refused";
}

std::string libraryText(const google::protobuf::Message& message) {
  std::string json;
  return pelgrin_test::libraryJson(message, json) ? json : "error";
}

std::string wireOf(const google::protobuf::Message& message) {
  std::string wire;
  google::protobuf::io::StringOutputStream output(&wire);
  google::protobuf::io::CodedOutputStream coded(&output);
  // Must come before the serialization, or map entries may appear in varying order.
  coded.SetSerializationDeterministic(true);
  message.SerializeToCodedStream(&coded);
  // StringOutputStream grows the string ahead of the data; Trim gives the unused tail back before
  // wire is returned.
  coded.Trim();
  return wire;
}

google::protobuf::Any anyOf(const google::protobuf::Message& value) {
  return rawAny("type.googleapis.com/" + value.GetDescriptor()->full_name(), wireOf(value));
}

google::protobuf::Any rawAny(const std::string& url, const std::string& value) {
  google::protobuf::Any any;
  any.set_type_url(url);
  any.set_value(value);
  return any;
}

}  // namespace json_test

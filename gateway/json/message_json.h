#pragma once

#include <string>

#include <google/protobuf/message.h>

#include "gateway/json/json_text.h"

// The JSON text of a protocol-buffer message, written straight from the
// message through reflection: no tree, no copy of the message or of its
// wire bytes.
namespace pelgrin_json {

// How deep messages may nest: protocol-buffer parsing's own limit. The
// outermost message is at depth 0; a field's message, a map's entry and an
// Any's value are each one level deeper than the message that holds them.
constexpr int kMaxDepth = 100;

// Appends to `json` the proto3 JSON mapping of `message`, compact, with
// every scalar field printed (its default when unset; a oneof member only
// when set), empty lists and maps as [] and {}, enumerations by name (an
// unknown number as a number), fields under their schema names in
// declaration order except that set scalar members of a oneof come last,
// map entries in key order, bytes in base64, and the well-known types in
// their special forms.
//
// An Any with an empty value is written as {"@type":URL} ({} when the URL is
// empty too) without looking the type up. Any other Any's value is parsed
// as the message that its URL names: "type.googleapis.com/" and a message
// of the generated pool. The writer owns those messages; each is gone when
// its Any has been written. `message` itself is only read and must not
// change meanwhile.
//
// Returns false when the message cannot be written: an Any whose URL is
// not of that form or names no message of the generated pool, or whose
// value does not parse as that message; nesting deeper than kMaxDepth; a
// Duration or Timestamp out of range; a string that is not UTF-8. `json`
// then ends in a part of the text, which the caller must not use. The
// writer recurses at most kMaxDepth levels deep, whatever the message holds.
bool writeMessageJson(const google::protobuf::Message& message, JsonText& json);

// The same, appended to a string (through a JsonText).
bool appendMessageJson(const google::protobuf::Message& message, std::string& json);

}  // namespace pelgrin_json

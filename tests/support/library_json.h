#pragma once

#include <string>

#include <google/protobuf/message.h>

// The reference text for the module's JSON writer: what the "saved_model"
// road printed with protocol buffers' own JSON printer. Tests, fuzzers and
// the benchmark only; the module does not link it.
namespace pelgrin_test {

// Serializes `message` deterministically (map entries in key order) and
// prints that wire form with the library's BinaryToJsonString through a
// type resolver over the generated pool: compact, every primitive field
// printed, enumerations by name, schema field names. Writes the text into
// `json` (replacing what it held) and returns true, or returns false when
// the printer reports an error. The library printer recurses once per
// nested Any without a limit and holds a tree of about 30 bytes per byte of
// its text: call it only on messages whose text is small and whose Any
// values nest shallowly.
bool libraryJson(const google::protobuf::Message& message, std::string& json);

}  // namespace pelgrin_test

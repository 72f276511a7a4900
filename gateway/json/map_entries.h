#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

// The entries of a map field, read in place and put in key order.
namespace pelgrin_json {

// One entry of a map field. Points into the message it was read from, which
// must outlive it and stay unchanged.
struct MapEntryView {
  const std::string* keyText = nullptr;  // string keys
  std::uint64_t keyBits = 0;             // integer keys (signed ones as two's complement), bool keys 0 or 1
  const google::protobuf::Message* valueMessage = nullptr;  // message values
  const std::string* valueText = nullptr;                   // string and bytes values
  // Other values: integers (two's complement), bools, enum numbers, and the
  // bit patterns of floats and doubles.
  std::uint64_t valueBits = 0;
};

// Replaces the contents of `entries` with the entries of map field `field`
// of `message`, in key order: string keys by their bytes, integer keys by
// value, false before true. The map fields of the TensorFlow schema and
// google.protobuf.Struct's `fields` are read through their generated
// classes, without copying; any other map field (or a message that is no
// instance of its generated class) through reflection, which makes the
// message build its list form of the map once.
void sortedMapEntries(const google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field,
                      std::vector<MapEntryView>& entries);

// Whether `field` is read through its generated class (tests use this to
// check that the schema's map fields all are).
bool readInPlace(const google::protobuf::FieldDescriptor* field);

}  // namespace pelgrin_json

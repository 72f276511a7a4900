/*
 * Turns a map field into a list of small views that point into the message, sorted by key. The
 * field's descriptor is looked up in a table built once from generated classes; a hit calls a
 * reader compiled for that map's accessor, and a miss, or a message of another class, falls back
 * to reflection. Both ways store keys and values under the same bit conventions, so one sort
 * serves both and the order does not depend on how the map iterates.
 */
#include "gateway/json/map_entries.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <google/protobuf/map.h>
#include <google/protobuf/struct.pb.h>

#include "tensorflow/core/framework/attr_value.pb.h"
#include "tensorflow/core/framework/function.pb.h"
#include "tensorflow/core/framework/node_def.pb.h"
#include "tensorflow/core/protobuf/meta_graph.pb.h"
#include "tensorflow/core/protobuf/saved_object_graph.pb.h"
#include "tensorflow/core/protobuf/struct.pb.h"

namespace pelgrin_json {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// readGenerated picks among these overloads by the map's C++ types. A signed, 64-bit or floating
// type would convert silently to uint32_t, so a map with such keys or values needs its own
// overload before it joins the table.
void setKey(MapEntryView& entry, const std::string& key) { entry.keyText = &key; }
void setKey(MapEntryView& entry, std::uint32_t key) { entry.keyBits = key; }
void setValue(MapEntryView& entry, const Message& value) { entry.valueMessage = &value; }
void setValue(MapEntryView& entry, const std::string& value) { entry.valueText = &value; }
void setValue(MapEntryView& entry, std::uint32_t value) { entry.valueBits = value; }

// Reads a map of a generated class through its accessor; false when
// `message` is no instance of `Owner`.
template <typename Owner, typename Key, typename Value,
          const google::protobuf::Map<Key, Value>& (Owner::*get)() const>
bool readGenerated(const Message& message, std::vector<MapEntryView>& entries) {
  // A dynamic message can share the generated descriptor, and so be found in the table, without
  // being an Owner; the null result then sends the caller to reflection, with `entries` still
  // untouched.
  const auto* owner = dynamic_cast<const Owner*>(&message);
  if (owner == nullptr) return false;
  const google::protobuf::Map<Key, Value>& map = (owner->*get)();
  entries.resize(map.size());
  std::size_t i = 0;
  // The pair must be bound by reference: setKey and setValue keep addresses of its strings and
  // messages, which would dangle if the loop worked on a copy.
  for (const auto& pair : map) {
    MapEntryView& entry = entries[i++];
    // resize() keeps elements already in the list, so a slot may hold pointers from an earlier
    // field. Writer::map takes a non-null keyText as a string key, so a stale one would hide an
    // integer key.
    entry = MapEntryView();
    setKey(entry, pair.first);
    setValue(entry, pair.second);
  }
  return true;
}

using Reader = bool (*)(const Message&, std::vector<MapEntryView>&);

template <typename Owner, typename Key, typename Value,
          const google::protobuf::Map<Key, Value>& (Owner::*get)() const>
std::pair<const FieldDescriptor*, Reader> entry(const char* name) {
  // The compiler checks the accessor but not the name. A name that matches no field yields a null
  // descriptor, and the map quietly goes through reflection; the name of a different map field
  // would pair that field with the wrong accessor.
  return {Owner::descriptor()->FindFieldByName(name), &readGenerated<Owner, Key, Value, get>};
}

// Every map field that the generated classes can hand over in place.
const std::unordered_map<const FieldDescriptor*, Reader>& readers() {
  using std::string;
  using std::uint32_t;
  namespace tf = tensorflow;
  // Keyed by descriptor address, not by name, so the "attr" fields of several classes stay apart.
  // Built on the first call and only read afterwards.
  static const std::unordered_map<const FieldDescriptor*, Reader> table = {
      entry<tf::NodeDef, string, tf::AttrValue, &tf::NodeDef::attr>("attr"),
      entry<tf::NameAttrList, string, tf::AttrValue, &tf::NameAttrList::attr>("attr"),
      entry<tf::FunctionDef, string, tf::AttrValue, &tf::FunctionDef::attr>("attr"),
      entry<tf::FunctionDef_ArgAttrs, string, tf::AttrValue, &tf::FunctionDef_ArgAttrs::attr>("attr"),
      entry<tf::FunctionDef, uint32_t, tf::FunctionDef_ArgAttrs, &tf::FunctionDef::arg_attr>("arg_attr"),
      entry<tf::FunctionDef, uint32_t, uint32_t, &tf::FunctionDef::resource_arg_unique_id>("resource_arg_unique_id"),
      entry<tf::FunctionDef, string, string, &tf::FunctionDef::ret>("ret"),
      entry<tf::FunctionDef, string, string, &tf::FunctionDef::control_ret>("control_ret"),
      entry<tf::MetaGraphDef_MetaInfoDef, string, string, &tf::MetaGraphDef_MetaInfoDef::function_aliases>(
          "function_aliases"),
      entry<tf::MetaGraphDef, string, tf::CollectionDef, &tf::MetaGraphDef::collection_def>("collection_def"),
      entry<tf::MetaGraphDef, string, tf::SignatureDef, &tf::MetaGraphDef::signature_def>("signature_def"),
      entry<tf::SignatureDef, string, tf::TensorInfo, &tf::SignatureDef::inputs>("inputs"),
      entry<tf::SignatureDef, string, tf::TensorInfo, &tf::SignatureDef::outputs>("outputs"),
      entry<tf::SavedObjectGraph, string, tf::SavedConcreteFunction, &tf::SavedObjectGraph::concrete_functions>(
          "concrete_functions"),
      entry<tf::SavedObject, string, tf::SaveableObject, &tf::SavedObject::saveable_objects>("saveable_objects"),
      entry<tf::DictValue, string, tf::StructuredValue, &tf::DictValue::fields>("fields"),
      entry<google::protobuf::Struct, string, google::protobuf::Value, &google::protobuf::Struct::fields>("fields"),
  };
  return table;
}

// The bit pattern of a float or double.
template <typename Bits, typename Value>
std::uint64_t bitsOf(Value value) {
  static_assert(sizeof(Bits) == sizeof(Value), "a bit pattern of the value's width");
  // Copies the representation, not the number: 1.0f gives 0x3F800000 in the low 32 bits with the
  // upper half zero, and Writer::mapValue narrows and copies it back.
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Scalar field `field` of `pair` as MapEntryView keeps it.
std::uint64_t scalarBits(const Message& pair, const FieldDescriptor* field) {
  const google::protobuf::Reflection* reflection = pair.GetReflection();
  switch (field->cpp_type()) {
    // Widened with its sign: -1 becomes 64 one bits, which read back as -1 in sortByKey and in the
    // writer. Going through uint32_t would make it 4294967295.
    case FieldDescriptor::CPPTYPE_INT32: return static_cast<std::uint64_t>(std::int64_t{reflection->GetInt32(pair, field)});
    case FieldDescriptor::CPPTYPE_INT64: return static_cast<std::uint64_t>(reflection->GetInt64(pair, field));
    case FieldDescriptor::CPPTYPE_UINT32: return reflection->GetUInt32(pair, field);
    case FieldDescriptor::CPPTYPE_UINT64: return reflection->GetUInt64(pair, field);
    case FieldDescriptor::CPPTYPE_BOOL: return reflection->GetBool(pair, field) ? 1 : 0;
    case FieldDescriptor::CPPTYPE_ENUM:
      // Taken as a number rather than a descriptor, so a value that the enum does not name
      // survives and Writer::enumValue can print it as an integer.
      return static_cast<std::uint64_t>(std::int64_t{reflection->GetEnumValue(pair, field)});
    case FieldDescriptor::CPPTYPE_FLOAT: return bitsOf<std::uint32_t>(reflection->GetFloat(pair, field));
    case FieldDescriptor::CPPTYPE_DOUBLE: return bitsOf<std::uint64_t>(reflection->GetDouble(pair, field));
    default: return 0;  // strings and messages are kept by address
  }
}

// Any map field, through reflection: the map's list of entry messages.
void readByReflection(const Message& message, const FieldDescriptor* field, std::vector<MapEntryView>& entries) {
  const google::protobuf::Reflection* reflection = message.GetReflection();
  const int count = reflection->FieldSize(message, field);
  entries.resize(static_cast<std::size_t>(count));
  const FieldDescriptor* keyField = field->message_type()->map_key();
  const FieldDescriptor* valueField = field->message_type()->map_value();
  for (int i = 0; i < count; ++i) {
    // The entry message belongs to `message`, so the addresses taken from it below stay good after
    // the loop.
    const Message& pair = reflection->GetRepeatedMessage(message, field, i);
    const google::protobuf::Reflection* pairReflection = pair.GetReflection();
    MapEntryView& entry = entries[static_cast<std::size_t>(i)];
    entry = MapEntryView();
    std::string scratch;  // unused: the strings of a parsed message are kept as strings
    if (keyField->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      // The address outlives this iteration while scratch does not, so it has to be that of the
      // string inside the entry.
      entry.keyText = &pairReflection->GetStringReference(pair, keyField, &scratch);
    } else {
      entry.keyBits = scalarBits(pair, keyField);
    }
    if (valueField->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      entry.valueMessage = &pairReflection->GetMessage(pair, valueField);
    } else if (valueField->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      entry.valueText = &pairReflection->GetStringReference(pair, valueField, &scratch);
    } else {
      entry.valueBits = scalarBits(pair, valueField);
    }
  }
}

// The keys of a map are distinct, so std::sort, which is not stable, still gives a single possible
// order.
void sortByKey(const FieldDescriptor* keyField, std::vector<MapEntryView>& entries) {
  switch (keyField->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      // Bytes compare as unsigned and a prefix comes first: "10" before "9", "B" before "a", "a"
      // before "ab".
      std::sort(entries.begin(), entries.end(),
                [](const MapEntryView& a, const MapEntryView& b) { return *a.keyText < *b.keyText; });
      break;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
      std::sort(entries.begin(), entries.end(), [](const MapEntryView& a, const MapEntryView& b) {
        // Compared as stored, -1 would be the largest key; the cast puts it before 0.
        return static_cast<std::int64_t>(a.keyBits) < static_cast<std::int64_t>(b.keyBits);
      });
      break;
    // What remains of the key types protobuf allows is uint32, uint64 and bool, all stored
    // zero-extended, so the raw bits already order them.
    default:
      std::sort(entries.begin(), entries.end(),
                [](const MapEntryView& a, const MapEntryView& b) { return a.keyBits < b.keyBits; });
      break;
  }
}

}  // namespace

void sortedMapEntries(const Message& message, const FieldDescriptor* field, std::vector<MapEntryView>& entries) {
  const auto& table = readers();
  const auto reader = table.find(field);
  // The reader is called only after a hit, and its false result leads to the same fallback as a
  // miss. `field` must be a map field, since the key type is taken from its entry type.
  if (reader == table.end() || !reader->second(message, entries)) readByReflection(message, field, entries);
  sortByKey(field->message_type()->map_key(), entries);
}

// Answers for the field alone: a message that is not of the generated class is still read by
// reflection.
bool readInPlace(const FieldDescriptor* field) { return readers().count(field) != 0; }

}  // namespace pelgrin_json

#include "gateway/json/message_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "gateway/json/map_entries.h"
#include "gateway/json/number_spellings.h"
#include "gateway/json/string_escapes.h"
#include "gateway/json/well_known_types.h"

namespace pelgrin_json {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr char kTypeUrlPrefix[] = "type.googleapis.com/";

// Thrown to abandon the text; caught by appendMessageJson.
struct Refused {};

[[noreturn]] void refuse() { throw Refused(); }

// How a message type is written.
enum class Form { kFields, kAny, kDuration, kTimestamp, kWrapper, kStruct, kValue, kListValue, kFieldMask, kEmpty };

Form formOf(const Descriptor* type) {
  if (type->file()->name().rfind("google/protobuf/", 0) != 0) return Form::kFields;
  static const std::unordered_map<std::string, Form> forms = {
      {"google.protobuf.Any", Form::kAny},
      {"google.protobuf.Duration", Form::kDuration},
      {"google.protobuf.Timestamp", Form::kTimestamp},
      {"google.protobuf.DoubleValue", Form::kWrapper},
      {"google.protobuf.FloatValue", Form::kWrapper},
      {"google.protobuf.Int64Value", Form::kWrapper},
      {"google.protobuf.UInt64Value", Form::kWrapper},
      {"google.protobuf.Int32Value", Form::kWrapper},
      {"google.protobuf.UInt32Value", Form::kWrapper},
      {"google.protobuf.BoolValue", Form::kWrapper},
      {"google.protobuf.StringValue", Form::kWrapper},
      {"google.protobuf.BytesValue", Form::kWrapper},
      {"google.protobuf.Struct", Form::kStruct},
      {"google.protobuf.Value", Form::kValue},
      {"google.protobuf.ListValue", Form::kListValue},
      {"google.protobuf.FieldMask", Form::kFieldMask},
      {"google.protobuf.Empty", Form::kEmpty},
  };
  const auto form = forms.find(type->full_name());
  return form == forms.end() ? Form::kFields : form->second;
}

// How one field is written.
enum class Shape { kScalar, kOneofScalar, kMessage, kRepeated, kMap };

struct FieldPlan {
  const FieldDescriptor* field;
  Shape shape;
  std::string key;  // ,"name":
  // What the descriptor answers only after a once-only check per call.
  const Descriptor* messageType = nullptr;  // of message fields
  bool bytes = false;                        // a bytes field, written in base64
};

// What the writer needs of a message type, worked out once per call.
struct TypePlan {
  Form form = Form::kFields;
  std::vector<FieldPlan> fields;  // in the order they are written
  // The reflection of the type's generated class, which every message of a
  // tree of generated messages has.
  const Reflection* generated = nullptr;
};

class Writer {
 public:
  // `top`: the message to be written, which tells whether it and all
  // messages in it are instances of generated classes.
  Writer(JsonText& out, const Message& top);

  // Writes `message`, of type `type`, at `depth`. `owned`: the message is
  // the writer's own (parsed from an Any), so the values of its Any fields
  // may be released.
  void message(const Message& message, const Descriptor* type, int depth, bool owned);

 private:
  const TypePlan& planOf(const Descriptor* type);
  // The reflection of `message`, whose plan is `plan`: asking the message
  // costs a virtual call and a once-only check, on every message.
  const Reflection* reflectionOf(const Message& message, const TypePlan& plan) const {
    return generatedTree_ ? plan.generated : message.GetReflection();
  }
  // Writes the fields of `message`, each preceded by a comma unless
  // `first` and it is the first one written.
  void fields(const Message& message, const Reflection* reflection, const TypePlan& plan, int depth, bool owned,
              bool first);
  // `bytes`: the field is of type bytes.
  void scalar(const Message& message, const Reflection* reflection, const FieldDescriptor* field, bool bytes);
  void repeated(const Message& message, const Reflection* reflection, const FieldPlan& plan, int depth, bool owned);
  void map(const Message& message, const FieldDescriptor* field, int depth, bool owned);
  void mapValue(const MapEntryView& entry, const FieldDescriptor* valueField, int depth, bool owned);
  void any(const Message& message, const Descriptor* type, const Reflection* reflection, int depth, bool owned);
  // Writes an Any from its type URL and value bytes; `release`, when not
  // null, is the writer's own Any whose value bytes may go once parsed.
  void anyParts(std::string_view url, std::string_view bytes, int depth, google::protobuf::Any* release);
  void wellKnown(const Message& message, const Descriptor* type, const Reflection* reflection, const TypePlan& plan,
                 int depth);
  // The member of a google.protobuf.Value's oneof that is set; null when
  // none is (a Value without a kind, which the mapping leaves out).
  const FieldDescriptor* kindOf(const Message& value, const Descriptor* type);
  // Writes a google.protobuf.Value whose set member is `kind`.
  void value(const Message& message, const FieldDescriptor* kind, int depth);
  void enumValue(const FieldDescriptor* field, int number);
  void quoted(std::string_view text) {
    if (!appendQuoted(out_, text)) refuse();
  }
  void key(const std::string& key, bool& first) {
    if (first) {
      out_.append(std::string_view(key).substr(1));
      first = false;
    } else {
      out_.append(key);
    }
  }

  JsonText& out_;
  bool generatedTree_ = false;
  std::unordered_map<const Descriptor*, std::unique_ptr<TypePlan>> plans_;
  const Descriptor* lastType_ = nullptr;
  const TypePlan* lastPlan_ = nullptr;
  // Map entries being written, one list per depth, so that a map inside a
  // map's value has a list of its own.
  std::vector<std::vector<MapEntryView>> mapEntries_;
};

Writer::Writer(JsonText& out, const Message& top) : out_(out), mapEntries_(kMaxDepth + 3) {
  generatedTree_ = top.GetReflection() == planOf(top.GetDescriptor()).generated;
}

const TypePlan& Writer::planOf(const Descriptor* type) {
  if (type == lastType_) return *lastPlan_;
  std::unique_ptr<TypePlan>& slot = plans_[type];
  if (slot == nullptr) {
    slot = std::make_unique<TypePlan>();
    slot->form = formOf(type);
    const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
    if (prototype != nullptr) slot->generated = prototype->GetReflection();
    std::vector<FieldPlan> oneofScalars;
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      FieldPlan plan{field, Shape::kScalar, ",\"" + field->name() + "\":", field->message_type(),
                     field->type() == FieldDescriptor::TYPE_BYTES};
      if (field->is_map()) {
        plan.shape = Shape::kMap;
      } else if (field->is_repeated()) {
        plan.shape = Shape::kRepeated;
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        plan.shape = Shape::kMessage;
      } else if (field->containing_oneof() != nullptr) {
        plan.shape = Shape::kOneofScalar;
      }
      (plan.shape == Shape::kOneofScalar ? oneofScalars : slot->fields).push_back(std::move(plan));
    }
    // A set scalar member of a oneof comes after all other fields, in the
    // order of field numbers, as in the wire form.
    std::sort(oneofScalars.begin(), oneofScalars.end(),
              [](const FieldPlan& a, const FieldPlan& b) { return a.field->number() < b.field->number(); });
    for (FieldPlan& plan : oneofScalars) slot->fields.push_back(std::move(plan));
  }
  lastType_ = type;
  lastPlan_ = slot.get();
  return *slot;
}

void Writer::message(const Message& message, const Descriptor* type, int depth, bool owned) {
  if (depth > kMaxDepth) refuse();
  const TypePlan& plan = planOf(type);
  const Reflection* reflection = reflectionOf(message, plan);
  switch (plan.form) {
    case Form::kFields:
      out_.push_back('{');
      fields(message, reflection, plan, depth, owned, true);
      out_.push_back('}');
      return;
    case Form::kAny:
      any(message, type, reflection, depth, owned);
      return;
    case Form::kValue: {
      // Where a Value stands, its holder has made sure that it has a kind.
      const FieldDescriptor* kind = kindOf(message, type);
      if (kind == nullptr) refuse();
      value(message, kind, depth);
      return;
    }
    default:
      wellKnown(message, type, reflection, plan, depth);
      return;
  }
}

void Writer::fields(const Message& message, const Reflection* reflection, const TypePlan& plan, int depth,
                    bool owned, bool first) {
  for (const FieldPlan& field : plan.fields) {
    switch (field.shape) {
      case Shape::kOneofScalar:
        if (!reflection->HasField(message, field.field)) break;
        key(field.key, first);
        scalar(message, reflection, field.field, field.bytes);
        break;
      case Shape::kScalar:
        key(field.key, first);
        scalar(message, reflection, field.field, field.bytes);
        break;
      case Shape::kMessage:
        if (!reflection->HasField(message, field.field)) break;
        key(field.key, first);
        this->message(reflection->GetMessage(message, field.field), field.messageType, depth + 1, owned);
        break;
      case Shape::kRepeated:
        key(field.key, first);
        repeated(message, reflection, field, depth, owned);
        break;
      case Shape::kMap:
        key(field.key, first);
        map(message, field.field, depth, owned);
        break;
    }
  }
}

void Writer::enumValue(const FieldDescriptor* field, int number) {
  const google::protobuf::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number);
  if (value == nullptr) {
    appendInteger(out_, std::int64_t{number});
    return;
  }
  out_.push_back('"');
  out_.append(value->name());
  out_.push_back('"');
}

void Writer::scalar(const Message& message, const Reflection* reflection, const FieldDescriptor* field,
                    bool bytes) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: appendInteger(out_, std::int64_t{reflection->GetInt32(message, field)}); return;
    case FieldDescriptor::CPPTYPE_UINT32: appendInteger(out_, std::uint64_t{reflection->GetUInt32(message, field)}); return;
    case FieldDescriptor::CPPTYPE_INT64:
      out_.push_back('"');
      appendInteger(out_, std::int64_t{reflection->GetInt64(message, field)});
      out_.push_back('"');
      return;
    case FieldDescriptor::CPPTYPE_UINT64:
      out_.push_back('"');
      appendInteger(out_, std::uint64_t{reflection->GetUInt64(message, field)});
      out_.push_back('"');
      return;
    case FieldDescriptor::CPPTYPE_DOUBLE: appendDouble(out_, reflection->GetDouble(message, field)); return;
    case FieldDescriptor::CPPTYPE_FLOAT: appendFloat(out_, reflection->GetFloat(message, field)); return;
    case FieldDescriptor::CPPTYPE_BOOL: out_.append(reflection->GetBool(message, field) ? "true" : "false"); return;
    case FieldDescriptor::CPPTYPE_ENUM: enumValue(field, reflection->GetEnumValue(message, field)); return;
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& text = reflection->GetStringReference(message, field, &scratch);
      if (bytes) {
        appendQuotedBase64(out_, text);
      } else {
        quoted(text);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: return;  // not a scalar
  }
}

void Writer::repeated(const Message& message, const Reflection* reflection, const FieldPlan& plan, int depth,
                      bool owned) {
  const FieldDescriptor* field = plan.field;
  const int count = reflection->FieldSize(message, field);
  out_.push_back('[');
  for (int i = 0; i < count; ++i) {
    if (i > 0) out_.push_back(',');
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        appendInteger(out_, std::int64_t{reflection->GetRepeatedInt32(message, field, i)});
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        appendInteger(out_, std::uint64_t{reflection->GetRepeatedUInt32(message, field, i)});
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        out_.push_back('"');
        appendInteger(out_, std::int64_t{reflection->GetRepeatedInt64(message, field, i)});
        out_.push_back('"');
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        out_.push_back('"');
        appendInteger(out_, std::uint64_t{reflection->GetRepeatedUInt64(message, field, i)});
        out_.push_back('"');
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE: appendDouble(out_, reflection->GetRepeatedDouble(message, field, i)); break;
      case FieldDescriptor::CPPTYPE_FLOAT: appendFloat(out_, reflection->GetRepeatedFloat(message, field, i)); break;
      case FieldDescriptor::CPPTYPE_BOOL:
        out_.append(reflection->GetRepeatedBool(message, field, i) ? "true" : "false");
        break;
      case FieldDescriptor::CPPTYPE_ENUM: enumValue(field, reflection->GetRepeatedEnumValue(message, field, i)); break;
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& text = reflection->GetRepeatedStringReference(message, field, i, &scratch);
        if (plan.bytes) {
          appendQuotedBase64(out_, text);
        } else {
          quoted(text);
        }
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        this->message(reflection->GetRepeatedMessage(message, field, i), plan.messageType, depth + 1, owned);
        break;
    }
  }
  out_.push_back(']');
}

void Writer::map(const Message& message, const FieldDescriptor* field, int depth, bool owned) {
  std::vector<MapEntryView>& entries = mapEntries_[static_cast<std::size_t>(depth)];
  sortedMapEntries(message, field, entries);
  const FieldDescriptor* keyField = field->message_type()->map_key();
  const FieldDescriptor* valueField = field->message_type()->map_value();
  const bool signedKey = keyField->cpp_type() == FieldDescriptor::CPPTYPE_INT32 ||
                         keyField->cpp_type() == FieldDescriptor::CPPTYPE_INT64;
  out_.push_back('{');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out_.push_back(',');
    const MapEntryView& entry = entries[i];
    if (entry.keyText != nullptr) {
      quoted(*entry.keyText);
    } else if (keyField->cpp_type() == FieldDescriptor::CPPTYPE_BOOL) {
      out_.append(entry.keyBits != 0 ? "\"true\"" : "\"false\"");
    } else {
      out_.push_back('"');
      if (signedKey) {
        appendInteger(out_, static_cast<std::int64_t>(entry.keyBits));
      } else {
        appendInteger(out_, entry.keyBits);
      }
      out_.push_back('"');
    }
    out_.push_back(':');
    // The entry is a message of its own, one level below the map's.
    mapValue(entry, valueField, depth + 2, owned);
  }
  out_.push_back('}');
  entries.clear();
}

void Writer::mapValue(const MapEntryView& entry, const FieldDescriptor* valueField, int depth, bool owned) {
  const std::uint64_t bits = entry.valueBits;
  switch (valueField->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE: message(*entry.valueMessage, valueField->message_type(), depth, owned); return;
    case FieldDescriptor::CPPTYPE_STRING:
      if (valueField->type() == FieldDescriptor::TYPE_BYTES) {
        appendQuotedBase64(out_, *entry.valueText);
      } else {
        quoted(*entry.valueText);
      }
      return;
    case FieldDescriptor::CPPTYPE_INT32: appendInteger(out_, static_cast<std::int64_t>(bits)); return;
    case FieldDescriptor::CPPTYPE_UINT32: appendInteger(out_, bits); return;
    case FieldDescriptor::CPPTYPE_INT64:
      out_.push_back('"');
      appendInteger(out_, static_cast<std::int64_t>(bits));
      out_.push_back('"');
      return;
    case FieldDescriptor::CPPTYPE_UINT64:
      out_.push_back('"');
      appendInteger(out_, bits);
      out_.push_back('"');
      return;
    case FieldDescriptor::CPPTYPE_BOOL: out_.append(bits != 0 ? "true" : "false"); return;
    case FieldDescriptor::CPPTYPE_ENUM: enumValue(valueField, static_cast<int>(static_cast<std::int64_t>(bits))); return;
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const auto low = static_cast<std::uint32_t>(bits);
      float value;
      std::memcpy(&value, &low, sizeof value);
      appendFloat(out_, value);
      return;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double value;
      std::memcpy(&value, &bits, sizeof value);
      appendDouble(out_, value);
      return;
    }
  }
}

// Parses `bytes` into `into`, allowing `levels` levels of messages below it.
bool parseValue(std::string_view bytes, int levels, Message& into) {
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
  input.SetRecursionLimit(levels);
  return into.MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage();
}

// Reads the two fields of an Any's wire form in `bytes` without copying
// them, skipping unknown fields (with `levels` levels of groups) and taking
// the last of a field given twice, as a parse would. False when `bytes` is
// no Any.
bool readAnyWire(std::string_view bytes, int levels, std::string_view* url, std::string_view* value) {
  using google::protobuf::internal::WireFormatLite;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
  input.SetRecursionLimit(levels);
  constexpr std::uint32_t kUrlTag = 1 << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  constexpr std::uint32_t kValueTag = 2 << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  *url = std::string_view();
  *value = std::string_view();
  for (;;) {
    const std::uint32_t tag = input.ReadTag();
    if (tag == 0) return input.ConsumedEntireMessage();
    if (tag != kUrlTag && tag != kValueTag) {
      if (!WireFormatLite::SkipField(&input, tag)) return false;
      continue;
    }
    std::uint32_t length = 0;
    if (!input.ReadVarint32(&length)) return false;
    const auto at = static_cast<std::size_t>(input.CurrentPosition());
    if (length > bytes.size() - at || !input.Skip(static_cast<int>(length))) return false;
    (tag == kUrlTag ? *url : *value) = bytes.substr(at, length);
  }
}

void Writer::any(const Message& message, const Descriptor* type, const Reflection* reflection, int depth,
                 bool owned) {
  std::string scratch;
  const std::string& url = reflection->GetStringReference(message, type->FindFieldByNumber(1), &scratch);
  const std::string& bytes = reflection->GetStringReference(message, type->FindFieldByNumber(2), &scratch);
  anyParts(url, bytes, depth, owned ? dynamic_cast<google::protobuf::Any*>(const_cast<Message*>(&message)) : nullptr);
}

void Writer::anyParts(std::string_view url, std::string_view bytes, int depth, google::protobuf::Any* release) {
  if (bytes.empty()) {
    if (url.empty()) {
      out_.append("{}");
    } else {
      out_.append("{\"@type\":");
      quoted(url);
      out_.push_back('}');
    }
    return;
  }
  constexpr std::size_t kPrefixLength = sizeof kTypeUrlPrefix - 1;
  if (url.size() <= kPrefixLength || url.compare(0, kPrefixLength, kTypeUrlPrefix) != 0) refuse();
  const Descriptor* valueType =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(url.substr(kPrefixLength)));
  const int valueDepth = depth + 1;
  if (valueType == nullptr || valueDepth > kMaxDepth) refuse();
  const TypePlan& plan = planOf(valueType);
  out_.append("{\"@type\":");
  quoted(url);
  if (plan.form == Form::kAny) {
    // An Any in an Any is read in place: parsing it as a message would copy
    // the rest of a chain of them at every level.
    std::string_view innerUrl;
    std::string_view innerBytes;
    if (!readAnyWire(bytes, kMaxDepth - valueDepth, &innerUrl, &innerBytes)) refuse();
    out_.append(",\"value\":");
    anyParts(innerUrl, innerBytes, valueDepth, nullptr);
    out_.push_back('}');
    return;
  }
  const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(valueType);
  if (prototype == nullptr) refuse();
  const std::unique_ptr<Message> value(prototype->New());
  if (!parseValue(bytes, kMaxDepth - valueDepth, *value)) refuse();
  // The value now lives in its message; when the Any is the writer's own,
  // its bytes are not needed again, and keeping them at every level of a
  // chain of Any values inside other messages would cost the chain's depth
  // times its size.
  if (release != nullptr) std::string().swap(*release->mutable_value());
  if (plan.form == Form::kFields) {
    fields(*value, reflectionOf(*value, plan), plan, valueDepth, true, false);
  } else if (plan.form != Form::kValue || kindOf(*value, valueType) != nullptr) {
    // The special forms go under "value"; a Value without a kind has none.
    out_.append(",\"value\":");
    this->message(*value, valueType, valueDepth, true);
  }
  out_.push_back('}');
}

void Writer::wellKnown(const Message& message, const Descriptor* type, const Reflection* reflection,
                       const TypePlan& plan, int depth) {
  const FieldDescriptor* first = type->field_count() > 0 ? type->field(0) : nullptr;
  switch (plan.form) {
    case Form::kDuration:
    case Form::kTimestamp: {
      const std::int64_t seconds = reflection->GetInt64(message, type->FindFieldByNumber(1));
      const std::int32_t nanos = reflection->GetInt32(message, type->FindFieldByNumber(2));
      const bool written = plan.form == Form::kDuration ? appendDuration(out_, seconds, nanos)
                                                        : appendTimestamp(out_, seconds, nanos);
      if (!written) refuse();
      return;
    }
    case Form::kWrapper:
      scalar(message, reflection, first, first->type() == FieldDescriptor::TYPE_BYTES);
      return;
    case Form::kStruct: {
      // The map's entries, leaving out those whose Value has no kind.
      std::vector<MapEntryView>& entries = mapEntries_[static_cast<std::size_t>(depth)];
      sortedMapEntries(message, first, entries);
      const Descriptor* valueType = first->message_type()->map_value()->message_type();
      out_.push_back('{');
      bool none = true;
      for (const MapEntryView& entry : entries) {
        const FieldDescriptor* kind = kindOf(*entry.valueMessage, valueType);
        if (kind == nullptr) continue;
        if (!none) out_.push_back(',');
        none = false;
        quoted(*entry.keyText);
        out_.push_back(':');
        value(*entry.valueMessage, kind, depth + 2);
      }
      out_.push_back('}');
      entries.clear();
      return;
    }
    case Form::kListValue: {
      const int count = reflection->FieldSize(message, first);
      out_.push_back('[');
      bool none = true;
      for (int i = 0; i < count; ++i) {
        const Message& element = reflection->GetRepeatedMessage(message, first, i);
        const FieldDescriptor* kind = kindOf(element, first->message_type());
        if (kind == nullptr) continue;
        if (!none) out_.push_back(',');
        none = false;
        value(element, kind, depth + 1);
      }
      out_.push_back(']');
      return;
    }
    case Form::kFieldMask: {
      std::vector<std::string> paths;
      const int count = reflection->FieldSize(message, first);
      for (int i = 0; i < count; ++i) paths.push_back(reflection->GetRepeatedString(message, first, i));
      if (!appendFieldMask(out_, paths)) refuse();
      return;
    }
    case Form::kEmpty:
      out_.append("{}");
      return;
    default:
      return;  // written by message()
  }
}

const FieldDescriptor* Writer::kindOf(const Message& value, const Descriptor* type) {
  return reflectionOf(value, planOf(type))->GetOneofFieldDescriptor(value, type->oneof_decl(0));
}

void Writer::value(const Message& message, const FieldDescriptor* kind, int depth) {
  if (depth > kMaxDepth) refuse();
  const Reflection* reflection = reflectionOf(message, planOf(kind->containing_type()));
  switch (kind->cpp_type()) {
    case FieldDescriptor::CPPTYPE_ENUM: out_.append("null"); return;  // null_value
    case FieldDescriptor::CPPTYPE_MESSAGE:
      this->message(reflection->GetMessage(message, kind), kind->message_type(), depth + 1, true);
      return;
    default:
      scalar(message, reflection, kind, false);
      return;
  }
}

}  // namespace

bool writeMessageJson(const Message& message, JsonText& json) {
  try {
    Writer writer(json, message);
    writer.message(message, message.GetDescriptor(), 0, false);
  } catch (const Refused&) {
    return false;
  }
  return true;
}

bool appendMessageJson(const Message& message, std::string& json) {
  JsonText text;
  const bool written = writeMessageJson(message, text);
  text.moveTo(json);
  return written;
}

}  // namespace pelgrin_json

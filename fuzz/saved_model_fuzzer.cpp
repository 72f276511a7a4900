// The "saved_model" road on arbitrary bytes: each input is the SavedModel
// file that the host asks the module to export as JSON. Beside the road's
// own checks, the input is differential: whatever the library printer
// prints without error, the module's writer must print byte for byte the
// same, except where its text differs on purpose (an Any value that the
// library prints from its raw bytes, see differsOnPurpose).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "fuzz/fuzz_support.h"
#include "gateway/json/message_json.h"
#include "gateway/json/string_escapes.h"
#include "host/runner/inputs.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "tests/support/library_json.h"

namespace {

namespace pb = google::protobuf;

// The library printer is asked only where it is safe: it recurses once per
// nested Any without a limit and holds about 30 bytes per byte of its text.
constexpr std::size_t kLibraryTextLimit = 256 << 10;  // when the module printed
constexpr std::size_t kLibraryInputLimit = 16 << 10;   // when it refused

const std::string& modelPath() {
  static const std::string path = pelgrin_fuzz::workFile("saved_model.pb");
  return path;
}

std::string deterministicWire(const pb::Message& message) {
  std::string wire;
  pb::io::StringOutputStream output(&wire);
  pb::io::CodedOutputStream coded(&output);
  coded.SetSerializationDeterministic(true);
  message.SerializeToCodedStream(&coded);
  coded.Trim();
  return wire;
}

// What a walk over the message and the values of its Any fields found.
struct Survey {
  bool differsOnPurpose = false;  // the module's text may differ from the library's
  bool tooDeep = false;           // Any values nest past the module's limit
};

bool isType(const pb::Descriptor* type, const char* name) { return type->full_name() == name; }

void survey(const pb::Message& message, int depth, Survey& found);

// An Any's value, as the library sees it: printed from its raw bytes, so
// the texts agree only where those bytes are the canonical form of the
// parsed value, and not for the kinds that the library prints otherwise.
void surveyAny(const pb::Message& any, int depth, Survey& found) {
  const pb::Reflection* reflection = any.GetReflection();
  const std::string url = reflection->GetString(any, any.GetDescriptor()->FindFieldByNumber(1));
  const std::string bytes = reflection->GetString(any, any.GetDescriptor()->FindFieldByNumber(2));
  if (bytes.empty()) return;
  const std::string prefix = "type.googleapis.com/";
  if (url.compare(0, prefix.size(), prefix) != 0) return;  // both refuse
  const pb::Descriptor* type = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(url.substr(prefix.size()));
  if (type == nullptr) return;  // both refuse
  if (depth + 1 > pelgrin_json::kMaxDepth) {
    found.tooDeep = true;
    return;
  }
  if (isType(type, "google.protobuf.Any") || isType(type, "google.protobuf.ListValue") ||
      isType(type, "google.protobuf.FieldMask")) {
    found.differsOnPurpose = true;
  }
  std::unique_ptr<pb::Message> value(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
  pb::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  input.SetRecursionLimit(pelgrin_json::kMaxDepth - depth - 1);
  if (!value->MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
    found.differsOnPurpose = true;  // the library prints a part
    return;
  }
  value->DiscardUnknownFields();
  if (deterministicWire(*value) != bytes) found.differsOnPurpose = true;
  if (isType(type, "google.protobuf.Duration")) {
    // Positive seconds with negative nanos: the library prints a wrong
    // value, the module refuses it.
    const pb::Reflection* fields = value->GetReflection();
    if (fields->GetInt64(*value, type->FindFieldByNumber(1)) > 0 &&
        fields->GetInt32(*value, type->FindFieldByNumber(2)) < 0) {
      found.differsOnPurpose = true;
    }
  }
  survey(*value, depth + 1, found);
}

void survey(const pb::Message& message, int depth, Survey& found) {
  if (found.tooDeep || depth > pelgrin_json::kMaxDepth) return;
  const pb::Descriptor* type = message.GetDescriptor();
  if (isType(type, "google.protobuf.Any")) {
    surveyAny(message, depth, found);
    return;
  }
  const pb::Reflection* reflection = message.GetReflection();
  const bool proto2 = type->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO2;
  for (int i = 0; i < type->field_count(); ++i) {
    const pb::FieldDescriptor* field = type->field(i);
    // The library drops or copies the bytes of a proto2 string that is not
    // UTF-8; the module refuses it.
    if (proto2 && field->type() == pb::FieldDescriptor::TYPE_STRING) {
      const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
      for (int k = 0; k < count; ++k) {
        pelgrin_json::JsonText scratch;
        const std::string text = field->is_repeated() ? reflection->GetRepeatedString(message, field, k)
                                                      : reflection->GetString(message, field);
        if (!pelgrin_json::appendQuoted(scratch, text)) found.differsOnPurpose = true;
      }
    }
    if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_map()) {
      const pb::FieldDescriptor* value = field->message_type()->map_value();
      if (value->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
      for (int k = 0; k < reflection->FieldSize(message, field); ++k) {
        const pb::Message& entry = reflection->GetRepeatedMessage(message, field, k);
        survey(entry.GetReflection()->GetMessage(entry, value), depth + 2, found);
      }
    } else if (field->is_repeated()) {
      for (int k = 0; k < reflection->FieldSize(message, field); ++k) {
        survey(reflection->GetRepeatedMessage(message, field, k), depth + 1, found);
      }
    } else if (reflection->HasField(message, field)) {
      survey(reflection->GetMessage(message, field), depth + 1, found);
    }
  }
}

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "pelgrin-fuzz: %s\n", what.c_str());
  std::abort();
}

void compareWithLibrary(const std::uint8_t* data, std::size_t size) {
  tensorflow::SavedModel model;
  if (!model.ParseFromArray(data, static_cast<int>(size))) return;  // the road refuses it before printing
  std::string text;
  const bool printed = pelgrin_json::appendMessageJson(model, text);
  if (printed ? text.size() > kLibraryTextLimit : size > kLibraryInputLimit) return;
  Survey found;
  survey(model, 0, found);
  if (found.differsOnPurpose || found.tooDeep) return;
  std::string expected;
  if (!pelgrin_test::libraryJson(model, expected)) return;
  if (!printed) finding("the module refused a SavedModel that the library prints: " + expected.substr(0, 2000));
  if (text != expected) {
    std::size_t at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
    const std::size_t from = at < 200 ? 0 : at - 200;
    finding("the texts differ at byte " + std::to_string(at) + "\n  module:  " + text.substr(from, 400) +
            "\n  library: " + expected.substr(from, 400));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelgrin_fuzz::host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelgrin_fuzz::writeFile(modelPath(), data, size);
  pelgrin_fuzz::checkedCall({pelgrin_host::charArray("saved_model"), pelgrin_host::charArray(modelPath())}, 1);
  compareWithLibrary(data, size);
  return 0;
}

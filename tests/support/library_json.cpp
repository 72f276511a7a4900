/*
 * Prints a message in two steps: it serializes to wire bytes, then the JSON printer decodes those
 * bytes with types looked up by URL.
 */
#include "tests/support/library_json.h"

#include <memory>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

namespace pelgrin_test {

bool libraryJson(const google::protobuf::Message& message, std::string& json) {
  constexpr char kTypeUrlPrefix[] = "type.googleapis.com";
  std::string wire;
  {
    // The streams must be destroyed before wire is read, because their destructors trim the unused
    // buffer space from the string.
    google::protobuf::io::StringOutputStream output(&wire);
    google::protobuf::io::CodedOutputStream coded(&output);
    coded.SetSerializationDeterministic(true);
    if (!message.SerializeToCodedStream(&coded)) return false;
  }
  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = false;
  options.always_print_primitive_fields = true;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = true;
  const std::unique_ptr<google::protobuf::util::TypeResolver> resolver(
      google::protobuf::util::NewTypeResolverForDescriptorPool(
          kTypeUrlPrefix, google::protobuf::DescriptorPool::generated_pool()));
  json.clear();
  // The URL must start with the resolver's own prefix, as in
  // "type.googleapis.com/tensorflow.SavedModel".
  return google::protobuf::util::BinaryToJsonString(
             resolver.get(), std::string(kTypeUrlPrefix) + "/" + message.GetDescriptor()->full_name(), wire, &json,
             options)
      .ok();
}

}  // namespace pelgrin_test

#include "saved_model_json.h"

#include <memory>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include "files/regular_file_stream.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "user_errors.h"

namespace {

constexpr char kTypeUrlPrefix[] = "type.googleapis.com";

// Parses the SavedModel file at `path` whole and returns the message in its
// wire form, with map entries in key order: the JSON printer maps the wire
// form, and an order that changed from run to run would give one file many
// texts. The message and the stream are gone when this returns.
std::string readSavedModel(const std::string& path) {
  tensorflow::SavedModel message;
  files::RegularFileStream stream(path);
  // A path that does not open as a regular file (a folder, a FIFO, a device,
  // a NUL in the path) or a read that fails fails the parse, as does
  // anything but one whole SavedModel to the end.
  if (!message.ParseFromIstream(&stream)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
  stream.close();

  std::string wire;
  bool serialized = false;
  {
    google::protobuf::io::StringOutputStream output(&wire);
    google::protobuf::io::CodedOutputStream coded(&output);
    coded.SetSerializationDeterministic(true);
    serialized = message.SerializeToCodedStream(&coded);
  }
  // Only a message beyond the runtime's 2 GB limit fails here.
  if (!serialized) raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  return wire;
}

}  // namespace

void savedModelToJson(const std::string& path, std::string& json) {
  const std::string wire = readSavedModel(path);

  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = false;
  options.always_print_primitive_fields = true;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = true;
  const std::unique_ptr<google::protobuf::util::TypeResolver> resolver(
      google::protobuf::util::NewTypeResolverForDescriptorPool(
          kTypeUrlPrefix, google::protobuf::DescriptorPool::generated_pool()));
  const google::protobuf::util::Status status = google::protobuf::util::BinaryToJsonString(
      resolver.get(), std::string(kTypeUrlPrefix) + "/tensorflow.SavedModel", wire, &json, options);
  // The text left behind by a failed print is not the whole message (an Any
  // of a type that is not compiled in, say): the file is not one we can
  // return, and the caller must not mistake a part for the whole.
  if (!status.ok()) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
}

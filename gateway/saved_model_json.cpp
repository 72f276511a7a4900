#include "saved_model_json.h"

#include <fstream>

#include <google/protobuf/util/json_util.h>

#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "user_errors.h"

void savedModelToJson(const std::string& path, std::string& json) {
  tensorflow::SavedModel message;
  std::fstream stream(path, std::ios::in | std::ios::binary);
  // A stream that did not open, or that fails while it is read (a folder),
  // fails the parse, as does anything but one whole SavedModel to the end.
  if (!message.ParseFromIstream(&stream)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
  stream.close();

  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = false;
  options.always_print_primitive_fields = true;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = true;
  const google::protobuf::util::Status status =
      google::protobuf::util::MessageToJsonString(message, &json, options);
  // The text left behind by a failed print is not the whole message (an Any
  // of a type that is not compiled in, say): the file is not one we can
  // return, and the caller must not mistake a part for the whole.
  if (!status.ok()) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
}

#include "saved_model_json.h"

#include <fstream>

#include "message_json.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"
#include "user_errors.h"

namespace {

// Parses the SavedModel file at `path` whole into `message`. A stream that
// did not open, or that fails while it is read (a folder), fails the parse,
// as does anything but one whole SavedModel to the end of the file.
void parseSavedModel(const std::string& path, tensorflow::SavedModel& message) {
  std::fstream stream(path, std::ios::in | std::ios::binary);
  if (!message.ParseFromIstream(&stream)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
}

}  // namespace

void savedModelToJson(const std::string& path, std::string& json) {
  tensorflow::SavedModel message;
  parseSavedModel(path, message);
  // A text that could not be finished (an Any of a type that is not
  // compiled in, say) is not the whole message: the caller must not mistake
  // a part for the whole.
  if (!pelgrin_json::appendMessageJson(message, json)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
}

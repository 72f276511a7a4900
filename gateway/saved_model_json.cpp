#include "gateway/saved_model_json.h"

#include <cstddef>

#include <google/protobuf/arena.h>

#include "files/regular_file_stream.h"
#include "gateway/json/message_json.h"
#include "gateway/user_errors.h"
#include "tensorflow/core/protobuf/saved_model.pb.h"

namespace {

// Parses the SavedModel file at `path` whole into `message`. A path that does
// not open as a regular file (a folder, a FIFO, a device, a NUL in the path)
// or a read that fails fails the parse, as does anything but one whole
// SavedModel to the end of the file.
void parseSavedModel(const std::string& path, tensorflow::SavedModel& message) {
  files::RegularFileStream stream(path);
  if (!message.ParseFromIstream(&stream)) {
    raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
  }
}

// The parsed message lives in an arena of large blocks: a model's many
// small objects then go back to the system with the arena, instead of
// staying behind in the heap as free fragments while the text is made into
// a string and a host array.
google::protobuf::ArenaOptions messageArenaOptions() {
  google::protobuf::ArenaOptions options;
  options.start_block_size = std::size_t{64} << 10;
  options.max_block_size = std::size_t{8} << 20;
  return options;
}

}  // namespace

void savedModelToJson(const std::string& path, std::string& json) {
  pelgrin_json::JsonText text;
  {
    google::protobuf::Arena arena(messageArenaOptions());
    tensorflow::SavedModel& message = *google::protobuf::Arena::CreateMessage<tensorflow::SavedModel>(&arena);
    parseSavedModel(path, message);
    // A text that could not be finished (an Any of a type that is not
    // compiled in, say) is not the whole message: the caller must not
    // mistake a part for the whole.
    if (!pelgrin_json::writeMessageJson(message, text)) {
      raiseError(tarn_cnn_dravolt::dra_volt::SavedModelInvalid());
    }
  }
  // The message is gone before the text takes its final string, which can
  // then reuse the message's memory.
  text.moveTo(json);
}

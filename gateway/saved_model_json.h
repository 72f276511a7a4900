#pragma once

#include <string>

// Reads the SavedModel file at `path` whole and writes the protocol-buffer
// JSON mapping of its tensorflow::SavedModel message into `json` (empty on
// entry): compact, every primitive field printed, enumerations by name,
// fields under their schema names, map entries in key order (see
// json/message_json.h). Raises SavedModelInvalid when the file cannot be
// opened or parsed, or when the writer cannot map the message (an Any it
// cannot resolve, nesting past 100 levels, ...). The parsed message is
// released before `json` receives the text.
void savedModelToJson(const std::string& path, std::string& json);

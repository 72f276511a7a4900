#pragma once

#include <string>

// Reads the SavedModel file at `path` whole and writes the protocol-buffer
// JSON mapping of its tensorflow::SavedModel message into `json` (empty on
// entry): compact, every primitive field printed, enumerations by name,
// fields under their schema names. Raises SavedModelInvalid when the file
// cannot be opened or parsed, or when the printer cannot map the message.
void savedModelToJson(const std::string& path, std::string& json);

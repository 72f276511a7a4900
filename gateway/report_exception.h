#pragma once

#include "veldra/vok/EntryPoints.hpp"

// Reports the exception in flight through `onError`, exactly once: an engine
// exception with a message identifier with its text and identifier; any other
// host or standard exception with its text and an empty identifier; anything
// else as "Unknown exception thrown.". Call it only inside a handler.
void reportPluginException(vokErrorCallback onError) noexcept;

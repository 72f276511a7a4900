#pragma once

#include <string>

#include "host/runner/host.h"

namespace pelgrin_host {

// One line of JSON for a successful "checkpoint" call:
// {"values":{"class":"single"|"double","dims":[...],"data":[...]},"ndims":N}
// with the elements in the array's storage order, finite values in shortest
// round-trip form, the others as "NaN", "Infinity" and "-Infinity". Throws
// std::runtime_error when the outputs are not a values array and a scalar.
std::string checkpointResultJson(const CallResult& result);

}  // namespace pelgrin_host

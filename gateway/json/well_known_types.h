#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "gateway/json/json_text.h"

// Texts of the well-known types that the JSON mapping writes as a string.
// Each function appends to `out` and touches nothing else.
namespace pelgrin_json {

// Appends a google.protobuf.Duration as "[-]S[.fff|.ffffff|.fffffffff]s"
// (quoted), the fraction in the fewest groups of three digits that hold the
// nanoseconds. Returns false, appending nothing, when the value is out of
// range (|seconds| above 315576000000, |nanos| above 999999999) or its two
// parts have opposite signs.
bool appendDuration(JsonText& out, std::int64_t seconds, std::int32_t nanos);

// Appends a google.protobuf.Timestamp as RFC 3339 text in UTC,
// "YYYY-MM-DDThh:mm:ss[.fff|.ffffff|.fffffffff]Z" (quoted). Returns false,
// appending nothing, when it lies outside the years 1 to 9999 or nanos is
// outside 0 to 999999999.
bool appendTimestamp(JsonText& out, std::int64_t seconds, std::int32_t nanos);

// Appends the paths of a google.protobuf.FieldMask as one string (quoted,
// escaped like any string): each path in lowerCamelCase, segment by segment
// (segments end at '.', '(', ')' and at quoted parts, which are copied as
// they are), joined by ',' (an empty path before the first non-empty one
// leaves no comma). Returns false when a path is not valid UTF-8.
bool appendFieldMask(JsonText& out, const std::vector<std::string>& paths);

}  // namespace pelgrin_json

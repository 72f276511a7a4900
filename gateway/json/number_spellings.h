#pragma once

#include <cstdint>

#include "gateway/json/json_text.h"

// JSON spellings of numbers. Each function appends to `out` and touches
// nothing else.
namespace pelgrin_json {

// Appends `value` in the shortest of two fixed spellings that reads back as
// the same float: printf's "%.6g", or "%.9g" when the six-digit text reads
// back as another value or as a subnormal (so every subnormal takes nine
// digits). -0 stays "-0"; NaN, infinity and minus infinity are the quoted
// texts "NaN", "Infinity" and "-Infinity".
void appendFloat(JsonText& out, float value);

// Appends `value` as printf's "%.15g", or "%.17g" when the fifteen-digit
// text reads back as another double (or overflows); the non-finite values
// as for appendFloat.
void appendDouble(JsonText& out, double value);

// Appends the decimal digits of `value`, with a leading '-' when negative.
void appendInteger(JsonText& out, std::int64_t value);
void appendInteger(JsonText& out, std::uint64_t value);

}  // namespace pelgrin_json

#include "gateway/json/number_spellings.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pelgrin_json {
namespace {

// Appends the non-finite spellings; returns false for a finite value.
template <typename T>
bool appendNonFinite(JsonText& out, T value) {
  if (std::isnan(value)) {
    out.append("\"NaN\"");
  } else if (std::isinf(value)) {
    out.append(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  } else {
    return false;
  }
  return true;
}

// to_chars with a precision writes exactly what printf's %.Ng writes.
template <typename T>
std::size_t spell(char* text, std::size_t capacity, T value, int digits) {
  return static_cast<std::size_t>(
      std::to_chars(text, text + capacity, value, std::chars_format::general, digits).ptr - text);
}

// Whether `text` reads back as exactly `value`; from_chars rounds
// correctly, as strtof and strtod do, and reports overflow as an error.
template <typename T>
bool readsBack(const char* text, std::size_t length, T value) {
  T back{};
  const std::from_chars_result read = std::from_chars(text, text + length, back);
  return read.ec == std::errc() && back == value;
}

}  // namespace

void appendFloat(JsonText& out, float value) {
  if (appendNonFinite(out, value)) return;
  char text[32];
  std::size_t length = 0;
  if (std::fpclassify(value) != FP_SUBNORMAL) {
    length = spell(text, sizeof text, value, 6);
    if (!readsBack(text, length, value)) length = 0;
  }
  if (length == 0) length = spell(text, sizeof text, value, 9);
  out.append(text, length);
}

void appendDouble(JsonText& out, double value) {
  if (appendNonFinite(out, value)) return;
  char text[32];
  std::size_t length = spell(text, sizeof text, value, 15);
  if (!readsBack(text, length, value)) length = spell(text, sizeof text, value, 17);
  out.append(text, length);
}

void appendInteger(JsonText& out, std::int64_t value) {
  char text[24];
  out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
}

void appendInteger(JsonText& out, std::uint64_t value) {
  char text[24];
  out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
}

}  // namespace pelgrin_json

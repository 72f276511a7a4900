/*
 * Turns durations, timestamps and field-mask paths into quoted JSON strings. The two time writers
 * check their ranges before the first append, so a refusal leaves the output untouched, and they
 * share one helper for the fraction after the whole seconds. The mask writer joins its camel-case
 * paths in a temporary string and leaves escaping and the UTF-8 check to appendQuoted, so a
 * refusal there can leave part of a string in the output.
 */
#include "gateway/json/well_known_types.h"

#include <cstdio>

#include "gateway/json/string_escapes.h"

namespace pelgrin_json {
namespace {

constexpr std::int64_t kMaxDurationSeconds = 315576000000;
constexpr std::int64_t kMinTimestampSeconds = -62135596800;  // 0001-01-01T00:00:00Z
constexpr std::int64_t kMaxTimestampSeconds = 253402300799;  // 9999-12-31T23:59:59Z
constexpr std::int32_t kMaxNanos = 999999999;

// Appends ".fff", ".ffffff" or ".fffffffff" for 0 < nanos < 10^9.
void appendFraction(JsonText& out, std::int32_t nanos) {
  char text[16];
  int length;
  // The coarsest unit that divides nanos exactly sets the width: 500000000 gives .500, 1000 gives
  // .000001 and 1500 gives .000001500. Both callers skip zero, which would print .000 here.
  if (nanos % 1000000 == 0) {
    length = std::snprintf(text, sizeof text, ".%03d", nanos / 1000000);
  } else if (nanos % 1000 == 0) {
    length = std::snprintf(text, sizeof text, ".%06d", nanos / 1000);
  } else {
    length = std::snprintf(text, sizeof text, ".%09d", nanos);
  }
  out.append(text, static_cast<std::size_t>(length));
}

// Plain ASCII ranges, so the bytes of multi-byte UTF-8 characters pass through the case changes
// untouched, whatever the locale.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// One segment of a path in lowerCamelCase: the first word lowercased (it
// ends at an underscore, or at a capital that follows a small letter or
// comes before one), underscores dropped, the letter after an underscore
// raised, every other capital lowered.
void appendCamelSegment(std::string& out, const std::string& path, std::size_t begin, std::size_t end) {
  // The string already holds earlier segments and paths, so its length at entry tells whether this
  // segment has written anything yet.
  const std::size_t start = out.size();
  bool raiseNext = false;
  bool firstWord = true;
  bool previousCapital = true;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = path[i];
    const bool capital = isUpper(c);
    const bool written = out.size() > start;
    if (c == '_') {
      raiseNext = true;
      if (written) firstWord = false;
    } else if (firstWord) {
      // A capital ends the first word after a character that is no capital, or before a small
      // letter in a run of capitals, so HTTPServer becomes httpServer. Later capitals are lowered:
      // fooBarBaz becomes fooBarbaz.
      if (written && capital && (!previousCapital || (i + 1 < end && isLower(path[i + 1])))) {
        firstWord = false;
        out.push_back(c);
      } else {
        out.push_back(toLower(c));
      }
    } else if (raiseNext) {
      raiseNext = false;
      out.push_back(toUpper(c));
    } else {
      out.push_back(toLower(c));
    }
    previousCapital = capital;
  }
}

void appendCamelPath(std::string& out, const std::string& path) {
  std::size_t segment = 0;
  bool quoted = false;
  bool escaping = false;
  // Runs one step past the last character so that the final segment is flushed too. For example,
  // a_b["x_y"].c_d comes out as aB["x_y"].cD.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (quoted) {
      if (i == path.size()) break;
      out.push_back(path[i]);
      if (escaping) {
        escaping = false;
      } else if (path[i] == '\\') {
        escaping = true;
      } else if (path[i] == '"') {
        quoted = false;
        segment = i + 1;
      }
      continue;
    }
    const bool boundary = i == path.size() || path[i] == '.' || path[i] == '(' || path[i] == ')' || path[i] == '"';
    if (!boundary) continue;
    appendCamelSegment(out, path, segment, i);
    if (i < path.size()) out.push_back(path[i]);
    segment = i + 1;
    if (i < path.size() && path[i] == '"') quoted = true;
  }
}

}  // namespace

bool appendDuration(JsonText& out, std::int64_t seconds, std::int32_t nanos) {
  if (seconds > kMaxDurationSeconds || seconds < -kMaxDurationSeconds || nanos > kMaxNanos || nanos < -kMaxNanos ||
      (seconds < 0 && nanos > 0) || (seconds > 0 && nanos < 0)) {
    return false;
  }
  char text[48];
  // Either part can carry the sign: 0 seconds with -500000000 nanos gives "-0.500s", where the
  // seconds alone would lose the minus.
  const bool negative = seconds < 0 || nanos < 0;
  const int length = std::snprintf(text, sizeof text, "\"%s%lld", negative ? "-" : "",
                                   static_cast<long long>(seconds < 0 ? -seconds : seconds));
  out.append(text, static_cast<std::size_t>(length));
  if (nanos != 0) appendFraction(out, nanos < 0 ? -nanos : nanos);
  out.append("s\"");
  return true;
}

bool appendTimestamp(JsonText& out, std::int64_t seconds, std::int32_t nanos) {
  if (seconds < kMinTimestampSeconds || seconds > kMaxTimestampSeconds || nanos < 0 || nanos > kMaxNanos) {
    return false;
  }
  // Days since 1970-01-01 to a civil date in the proleptic Gregorian
  // calendar, by 400-year eras that start on 1 March.
  std::int64_t days = seconds / 86400;
  std::int64_t secondOfDay = seconds % 86400;
  // Division truncates toward zero, so a time before 1970 borrows a day: -1 second becomes day -1
  // at second 86399, which is 1969-12-31T23:59:59.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Counts days from 0000-03-01, which puts a leap day at the end of its computed year.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February close a year that began in March, so they belong to the next civil year:
  // day 0 gives dayOfYear 306 and monthIndex 10, hence 1 January of 1969 + 1.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  const int length = std::snprintf(text, sizeof text, "\"%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                                   static_cast<long long>(year), static_cast<long long>(month),
                                   static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                                   static_cast<long long>(secondOfDay / 60 % 60),
                                   static_cast<long long>(secondOfDay % 60));
  out.append(text, static_cast<std::size_t>(length));
  if (nanos != 0) appendFraction(out, nanos);
  out.append("Z\"");
  return true;
}

bool appendFieldMask(JsonText& out, const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined.push_back(',');
    appendCamelPath(joined, path);
  }
  return appendQuoted(out, joined);
}

}  // namespace pelgrin_json

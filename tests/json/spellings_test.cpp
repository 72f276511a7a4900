// Number and string spellings of the JSON writer, checked against the rules
// they follow: printf and strtof/strtod for numbers (the fast method must
// give exactly their text), the escape list for strings.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "gateway/json/number_spellings.h"
#include "gateway/json/string_escapes.h"

namespace {

// The rule itself, through the C library.
std::string ruleFloat(float value) {
  // NaN loses its sign and payload here: every bit pattern of it gives one text.
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  // strtof sets errno on a range error but never clears it, so a value left by an earlier call
  // would force nine digits.
  errno = 0;
  const float back = std::strtof(text, nullptr);
  // For 1234567 six digits give "1.23457e+06", which reads back as 1234570, so nine digits are
  // used and print "1234567".
  if (errno != 0 || back != value) std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string ruleDouble(double value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  // errno is not consulted here, unlike in ruleFloat: the smallest subnormal reads back equal from
  // fifteen digits and keeps "4.94065645841247e-324". One third does not read back equal, and
  // takes seventeen.
  if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// What `write` appends to a JsonText.
template <typename Write>
std::string textOf(Write write) {
  pelgrin_json::JsonText text;
  std::string out;
  // The marker goes in before the text is moved out, so whatever was written up to the refusal may
  // follow it.
  if (!write(text)) out = "invalid";
  text.moveTo(out);
  return out;
}

std::string floatText(float value) {
  // The comma operator supplies the true that textOf expects, as number spellings have no refusal
  // to report.
  return textOf([&](pelgrin_json::JsonText& out) { return pelgrin_json::appendFloat(out, value), true; });
}

std::string doubleText(double value) {
  return textOf([&](pelgrin_json::JsonText& out) { return pelgrin_json::appendDouble(out, value), true; });
}

// Bits must be at least as wide as T, since sizeof(T) bytes are copied from it. Copying keeps NaN
// payloads and signs that a numeric conversion would lose.
template <typename T, typename Bits>
T fromBits(Bits bits) {
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(NumberSpellings, BoundaryFloats) {
  using L = std::numeric_limits<float>;
  // Each value is held against a literal and against ruleFloat, so a mistake shared by the writer
  // and the rule still shows. 16777217 has no float of its own and rounds to 16777216 before it is
  // printed. 0x7fa00001 is a NaN with the quiet bit clear.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"}, {-0.0f, "-0"}, {1.0f, "1"}, {0.1f, "0.1"}, {1e8f, "1e+08"}, {123456.0f, "123456"},
      {1234567.0f, "1234567"}, {16777217.0f, "16777216"}, {3.14159274f, "3.14159274"},
      {L::max(), "3.40282347e+38"}, {L::min(), "1.17549435e-38"}, {L::denorm_min(), "1.40129846e-45"},
      {L::infinity(), "\"Infinity\""}, {-L::infinity(), "\"-Infinity\""}, {L::quiet_NaN(), "\"NaN\""},
      {-L::quiet_NaN(), "\"NaN\""}, {fromBits<float>(std::uint32_t{0x7fa00001}), "\"NaN\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floatText(c.value), c.text) << c.text;
    EXPECT_EQ(floatText(c.value), ruleFloat(c.value)) << c.text;
  }
  // Every subnormal takes nine digits, as strtof reports their underflow.
  for (std::uint32_t bits : {0x00000001u, 0x00000010u, 0x00400000u, 0x007fffffu, 0x80000001u, 0x807fffffu}) {
    EXPECT_EQ(floatText(fromBits<float>(bits)), ruleFloat(fromBits<float>(bits))) << bits;
  }
}

TEST(NumberSpellings, BoundaryDoubles) {
  using L = std::numeric_limits<double>;
  // 9007199254740993 is 2^53 + 1, which rounds to the even neighbour ending in 992; its sixteen
  // digits do not survive the fifteen-digit try.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {0.1, "0.1"}, {1e21, "1e+21"}, {1.0 / 3, "0.33333333333333331"},
      {L::max(), "1.7976931348623157e+308"}, {L::min(), "2.2250738585072014e-308"},
      {L::denorm_min(), "4.94065645841247e-324"}, {9007199254740993.0, "9007199254740992"},
      {L::infinity(), "\"Infinity\""}, {-L::quiet_NaN(), "\"NaN\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doubleText(c.value), c.text) << c.text;
    EXPECT_EQ(doubleText(c.value), ruleDouble(c.value)) << c.text;
  }
}

// A sample of every kind of value: random bit patterns, subnormals, and
// short decimals, which sit near the boundary between the two spellings.
TEST(NumberSpellings, SampledValuesFollowTheRule) {
  // The fixed seed makes a failing value come back on the next run.
  std::mt19937_64 random(20260101);
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t bits = random();
    // The mask clears the exponent and leaves the sign and 23 fraction bits, so the second kind is
    // subnormal or zero. In the third, bits = 1234567 gives 234567 / 10^7 = 0.0234567; an exponent
    // of 39 overflows float to infinity, and the quotient is 0.
    const float f = i % 3 == 0   ? fromBits<float>(static_cast<std::uint32_t>(bits))
                    : i % 3 == 1 ? fromBits<float>(static_cast<std::uint32_t>(bits) & 0x807fffffu)
                                 : static_cast<float>(bits % 1000000) / std::pow(10.0f, static_cast<float>(bits % 40));
    ASSERT_EQ(floatText(f), ruleFloat(f)) << std::hexfloat << f;
    // The same three kinds with 52 fraction bits and up to eight decimal digits. Powers from
    // 10^309 on are infinite and give 0.
    const double d = i % 3 == 0   ? fromBits<double>(bits)
                     : i % 3 == 1 ? fromBits<double>(bits & 0x800fffffffffffffull)
                                  : static_cast<double>(bits % 100000000) / std::pow(10.0, static_cast<double>(bits % 330));
    ASSERT_EQ(doubleText(d), ruleDouble(d)) << std::hexfloat << d;
  }
}

std::string quoted(const std::string& text) {
  const std::string out = textOf([&](pelgrin_json::JsonText& json) { return pelgrin_json::appendQuoted(json, text); });
  // Accepted text opens with a quotation mark, so the prefix cannot be mistaken for output, even
  // when the input is the word itself.
  return out.rfind("invalid", 0) == 0 ? "invalid" : out;
}

TEST(StringEscapes, EscapesExactlyTheListedCharacters) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain text, & ' = / ?", R"("plain text, & ' = / ?")"},
      {"\"\\\b\t\n\f\r", R"("\"\\\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f<>", 6), R"("\u0000\u0001\u001f\u007f\u003c\u003e")"},
      {"\xc2\x80\xc2\x9f\xc2\xa0\xc2\xad\xc2\xae", "\"\\u0080\\u009f\xc2\xa0\\u00ad\xc2\xae\""},
      {"\xd8\x80\xd8\x83\xd8\x84\xdb\x9d\xdc\x8f", "\"\\u0600\\u0603\xd8\x84\\u06dd\\u070f\""},
      {"\xe1\x9e\xb4\xe1\x9e\xb5\xe1\x9e\xb6", "\"\\u17b4\\u17b5\xe1\x9e\xb6\""},
      {"\xe2\x80\x8a\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\x90", "\"\xe2\x80\x8a\\u200b\\u200f\xe2\x80\x90\""},
      {"\xe2\x80\xa8\xe2\x80\xae\xe2\x80\xaf", "\"\\u2028\\u202e\xe2\x80\xaf\""},
      {"\xe2\x81\xa0\xe2\x81\xa4\xe2\x81\xa5\xe2\x81\xaa\xe2\x81\xaf", "\"\\u2060\\u2064\xe2\x81\xa5\\u206a\\u206f\""},
      {"\xef\xbb\xbf\xef\xbf\xb8\xef\xbf\xb9\xef\xbf\xbb\xef\xbf\xbc",
       "\"\\ufeff\xef\xbf\xb8\\ufff9\\ufffb\xef\xbf\xbc\""},
      {"\xf3\xa0\x80\x80\xf3\xa0\x80\x81\xf3\xa0\x80\xa0\xf3\xa0\x81\xbf",
       "\"\xf3\xa0\x80\x80\\udb40\\udc01\\udb40\\udc20\\udb40\\udc7f\""},
      {"\xf0\x9d\x85\xb2\xf0\x9d\x85\xb3\xf0\x9d\x85\xba\xf0\x9f\x98\x80",
       "\"\xf0\x9d\x85\xb2\\ud834\\udd73\\ud834\\udd7a\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.json) << c.json;
}

TEST(StringEscapes, RefusesTextThatIsNotUtf8) {
  // Covers stray and missing continuation bytes, overlong forms (c0 af), a surrogate (ed a0 80 is
  // U+D800), a value past the end (f4 90 80 80 is U+110000) and a five-byte form.
  for (const char* text : {"\xff", "a\x80", "\xc3", "\xc3\x28", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                           "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82"}) {
    EXPECT_EQ(quoted(text), "invalid") << text;
  }
  // U+10FFFF, the last code point, is still accepted and stays raw.
  EXPECT_EQ(quoted("\xf4\x8f\xbf\xbf"), "\"\xf4\x8f\xbf\xbf\"");
}

TEST(StringEscapes, Base64WithPadding) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"", R"("")"}, {"f", R"("Zg==")"}, {"fo", R"("Zm8=")"}, {"foo", R"("Zm9v")"}, {"foob", R"("Zm9vYg==")"},
      {std::string("\x00\xff\xfe\xfb", 4), R"("AP/++w==")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf([&](pelgrin_json::JsonText& out) { return pelgrin_json::appendQuotedBase64(out, c.bytes), true; }),
              c.json);
  }
  // Longer than one chunk of the text, so that groups land on both sides
  // of chunk boundaries.
  std::string bytes;
  // As 7 is odd, the low byte of i * 7 runs through all 256 values before repeating.
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 7));
  const std::string text =
      textOf([&](pelgrin_json::JsonText& out) { return pelgrin_json::appendQuotedBase64(out, bytes), true; });
  // Two quotes plus four characters for each started group of three: 100000 bytes make 33334
  // groups, 133338 characters.
  ASSERT_EQ(text.size(), 2 + (bytes.size() + 2) / 3 * 4);
  // Four output characters depend only on their own three bytes, so a group encoded alone must
  // match its place in the long text. The last, padded group is covered by the size check alone.
  for (std::size_t group = 0; group < bytes.size() / 3; group += 997) {
    const std::string expected = textOf([&](pelgrin_json::JsonText& out) {
      return pelgrin_json::appendQuotedBase64(out, std::string_view(bytes).substr(group * 3, 3)), true;
    });
    EXPECT_EQ(text.substr(1 + group * 4, 4), expected.substr(1, 4)) << group;
  }
}

}  // namespace

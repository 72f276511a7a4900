/*
 * Turns raw bytes into quoted JSON strings, either text with escapes or binary data in base64. The
 * text path looks up every byte in a table built at compile time, copies runs of plain bytes in
 * one append, and stops only for bytes that need an escape or begin a multi-byte sequence, which
 * is decoded and validated before anything of it is written. Neither path keeps state between
 * calls. Text that is not UTF-8 fails with the opening quote and possibly some content already
 * appended.
 */
#include "gateway/json/string_escapes.h"

#include <algorithm>
#include <cstdint>

namespace pelgrin_json {
namespace {

// What each byte needs outside a multi-byte sequence: 0 copy, 1 a short
// escape or \u00xx, 2 the start of a multi-byte sequence.
struct ByteClasses {
  unsigned char of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 0x20; ++c) of[c] = 1;
    of[static_cast<unsigned char>('"')] = 1;
    of[static_cast<unsigned char>('\\')] = 1;
    of[static_cast<unsigned char>('<')] = 1;
    of[static_cast<unsigned char>('>')] = 1;
    of[0x7f] = 1;
    // Stray continuation bytes and impossible leads are in this class too, so that decode rejects
    // them instead of their being copied.
    for (int c = 0x80; c < 0x100; ++c) of[c] = 2;
  }
};
constexpr ByteClasses kClasses;

constexpr char kHex[] = "0123456789abcdef";

// Writes one UTF-16 code unit as four lowercase hex digits; bits above the low 16 are dropped, so
// larger code points must be split first.
void appendUnit(JsonText& out, std::uint32_t unit) {
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xf], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf],
                          kHex[unit & 0xf]};
  out.append(escape, 6);
}

void appendAsciiEscape(JsonText& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\r': out.append("\\r", 2); return;
    default: appendUnit(out, c); return;
  }
}

// Whether the code point is one that is written as an escape.
bool escapedCodePoint(std::uint32_t c) {
  if (c < 0x0600) return c <= 0x9f || c == 0xad;
  if (c < 0x2000) return c <= 0x0603 || c == 0x06dd || c == 0x070f || c == 0x17b4 || c == 0x17b5;
  if (c < 0x10000) {
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x206a && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb);
  }
  return c == 0xe0001 || (c >= 0xe0020 && c <= 0xe007f) || (c >= 0x1d173 && c <= 0x1d17a);
}

// Decodes the UTF-8 sequence at text[i] into *codePoint and returns its
// length, or 0 when the bytes there are no valid sequence.
std::size_t decode(std::string_view text, std::size_t i, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  std::uint32_t c;
  std::uint32_t least;
  // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, c = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, c = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Callers keep i below text.size(), so the subtraction cannot wrap; a sequence cut off by the
  // end is invalid.
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xc0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3f);
  }
  // Rejects overlong forms (e0 80 80 gives 0, below 0x800), values past Unicode's end (f4 90 80 80
  // gives 0x110000) and surrogates.
  if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  *codePoint = c;
  return length;
}

}  // namespace

bool appendQuoted(JsonText& out, std::string_view text) {
  out.push_back('"');
  std::size_t plain = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char kind = kClasses.of[c];
    if (kind == 0) {
      ++i;
      continue;
    }
    // The pending run must go out before any escape, or the output order would change.
    out.append(text.data() + plain, i - plain);
    if (kind == 1) {
      appendAsciiEscape(out, c);
      plain = ++i;
      continue;
    }
    std::uint32_t codePoint = 0;
    const std::size_t length = decode(text, i, &codePoint);
    if (length == 0) return false;
    if (!escapedCodePoint(codePoint)) {
      plain = i;  // copied with the plain bytes that follow
      i += length;
      continue;
    }
    if (codePoint >= 0x10000) {
      const std::uint32_t offset = codePoint - 0x10000;
      appendUnit(out, 0xd800 + (offset >> 10));
      appendUnit(out, 0xdc00 + (offset & 0x3ff));
    } else {
      appendUnit(out, codePoint);
    }
    i += length;
    plain = i;
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
  return true;
}

void appendQuotedBase64(JsonText& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.push_back('"');
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left >= 3) {
    // Rounding down keeps groups * 4 within kMaxRoom, so long input takes several rounds.
    const std::size_t groups = std::min(left / 3, JsonText::kMaxRoom / 4);
    char* to = out.room(groups * 4);
    for (std::size_t g = 0; g < groups; ++g, from += 3, to += 4) {
      // Three bytes become four 6-bit indexes: "Man" is 0x4d616e, giving 19, 22, 5, 46, or "TWFu".
      const std::uint32_t v = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
      to[0] = kAlphabet[v >> 18];
      to[1] = kAlphabet[(v >> 12) & 0x3f];
      to[2] = kAlphabet[(v >> 6) & 0x3f];
      to[3] = kAlphabet[v & 0x3f];
    }
    out.advance(groups * 4);
    left -= groups * 3;
  }
  if (left > 0) {
    char* to = out.room(4);
    // from[1] is read only when two bytes remain; missing bits are zero, so a lone "M" gives
    // "TQ==".
    const std::uint32_t v = (std::uint32_t{from[0]} << 16) | (left == 2 ? std::uint32_t{from[1]} << 8 : 0);
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 0x3f];
    to[2] = left == 2 ? kAlphabet[(v >> 6) & 0x3f] : '=';
    to[3] = '=';
    out.advance(4);
  }
  out.push_back('"');
}

}  // namespace pelgrin_json

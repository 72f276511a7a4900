#pragma once

#include <string_view>

#include "gateway/json/json_text.h"

// JSON spellings of text and bytes. Each function appends to `out` and
// touches nothing else.
namespace pelgrin_json {

// Appends `text` as a quoted JSON string. `"` and `\` are escaped, the
// controls that have one as \b \t \n \f \r, every other C0 control, `<`,
// `>`, DEL and U+0080..U+009F as \u00xx, and the format and separator
// characters that many readers drop (U+00AD, U+0600..U+0603, U+06DD,
// U+070F, U+17B4..U+17B5, U+200B..U+200F, U+2028..U+202E, U+2060..U+2064,
// U+206A..U+206F, U+FEFF, U+FFF9..U+FFFB, and as surrogate pairs U+E0001,
// U+E0020..U+E007F, U+1D173..U+1D17A) as \uxxxx, in lowercase hex. All
// else is copied, so other non-ASCII characters stay UTF-8. Returns false,
// with `out` holding a part of the string, when `text` is not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF).
bool appendQuoted(JsonText& out, std::string_view text);

// Appends `bytes` as a quoted JSON string of their standard base64 form,
// with padding.
void appendQuotedBase64(JsonText& out, std::string_view bytes);

}  // namespace pelgrin_json

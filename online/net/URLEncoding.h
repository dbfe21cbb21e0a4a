// Percent-encoding for URLs (the NSStringNetwork category's encoder and the platform's
// standard escaping).
#pragma once

#include <string>
#include <string_view>

// `text` as UTF-8 with every byte escaped as %XX (upper-case hexadecimal) except the
// letters, the digits and "-", "_", ".", "~": characters that may not stand in a URL,
// and the reserved ones ("!*'\"();:@&=+$,/?%#[]" and space) too, so the result is safe
// as a query value or a path segment.
std::string URL_UTF8EncodedString(std::string_view text);

// The standard URL escaping: only bytes that may not stand in a URL at all (RFC 2396:
// space, controls, quotes, "<>#%{}|\^[]`", non-ASCII) are escaped; the marks
// "-_.!~*'()" and the reserved ";/?:@&=+$," stay as they are.
std::string URL_StandardEscapedString(std::string_view text);

#pragma once
// Percent-encoding of URL parts and form fields: one encoder and one decoder, with the
// characters left as they are and the form of a space named by each caller, since a query
// value, a path, a form field and the platform's standard escaping each keep a different set.
// Bytes are escaped one by one as "%XX" (upper-case hexadecimal); text is taken as UTF-8 bytes.
#include <string>
#include <string_view>

namespace plat {

// Characters besides the ASCII letters and digits that an encoding leaves as they are.
// RFC 3986's unreserved marks: safe as a query value or a path segment.
inline constexpr std::string_view kURLUnreservedMarks = "-._~";
// A file path in a URL: the unreserved marks and the separator.
inline constexpr std::string_view kURLPathMarks = "-._~/";
// application/x-www-form-urlencoded as browsers write it (with spaces as '+').
inline constexpr std::string_view kFormMarks = "*-._";
// A query value that may carry a URL of its own: the unreserved marks and the reserved
// characters except '%' and the space.
inline constexpr std::string_view kURLQueryValueMarks = "-._~!$&'()*+,;=:@/?#[]";
// The platform's standard URL escaping (RFC 2396): only what may not stand in a URL at all
// is escaped.
inline constexpr std::string_view kURLStandardMarks = "-_.!~*'();/?:@&=+$,";

// How a space is written: "%20", or '+' as in form fields.
enum class SpaceAs { Percent20, Plus };

// `text` with every byte escaped except the ASCII letters, the digits and `keep`.
std::string percentEncoded(std::string_view text, std::string_view keep = kURLUnreservedMarks,
                           SpaceAs space = SpaceAs::Percent20);

// `text` with every "%XX" (either case) turned back into its byte, and '+' into a space when
// `space` is Plus; a '%' not followed by two hexadecimal digits stays as it is.
std::string percentDecoded(std::string_view text, SpaceAs space = SpaceAs::Percent20);

} // namespace plat

#pragma once
// Names from outside (a script's keys and file name, a command line's words) quoted for a
// message that ends up on a terminal, and whole messages made safe for it.
#include <string>
#include <string_view>

namespace frontend {

// `text` in double quotes, as JSON would write it: quotes and backslashes escaped, and
// every control character (C0, DEL and C1, NUL among them) as \n, \t, \r or \u00XX, so
// that an escape sequence cannot act on the terminal and a NUL cannot cut the message.
// Bytes that are no UTF-8 show as \xXX.
std::string quotedText(std::string_view text);

// `text` as it is, but for its control characters and bytes that are no UTF-8, escaped as
// quotedText escapes them: for a whole message on its way to the terminal, which may name a
// file the front end did not quote (a reason given from below it).
std::string withControlsEscaped(std::string_view text);

} // namespace frontend

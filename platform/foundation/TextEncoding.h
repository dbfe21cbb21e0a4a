#pragma once
// Checks bytes that came from outside (the network, a file) before they are used as text.
#include <string_view>

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
namespace plat {

bool isValidUTF8(std::string_view bytes);

} // namespace plat

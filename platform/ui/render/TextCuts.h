#pragma once
// Where a line of text too long to shape or render at once may be cut into pieces that are
// measured and drawn apart: between characters, never before a combining mark, a vowel sign
// or a variation selector, nor after a joiner or a virama.
#include <cstddef>
#include <string>

namespace plat {

// Where the piece of UTF-8 `text` starting at byte `begin` ends: after `chars` characters,
// at the first cut that parts no characters drawn together (forced after four times as many).
size_t textPieceEnd(const std::string& text, size_t begin, size_t chars);

// Characters (code points) in UTF-8 `text`.
size_t charactersIn(const std::string& text);

} // namespace plat

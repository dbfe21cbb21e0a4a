#pragma once
// One line of text cut into the runs a shaper draws: each run one font, one script and one
// direction, and the runs put in the order they appear from left to right (the Unicode
// bidirectional algorithm, by FriBidi; the line's direction is that of its first letter
// with a direction). Scripts come from HarfBuzz's Unicode data.
//
// Letters of Latin, Greek and Cyrillic and the characters every script shares are given
// the script "Zzzz" (none), so their runs shape as text always did here; marks, joiners and
// variation selectors stay in the run of the letter they belong to.
#include <functional>
#include <string>
#include <vector>

namespace plat::sdl_ttf {

struct TextRun {
    std::string text; // UTF-8, in logical order (the shaper reverses right-to-left runs)
    int face = 0;     // what faceFor chose
    bool rightToLeft = false;
    std::string script = "Zzzz"; // ISO 15924
};

// faceFor(c, face) picks the face that draws `c`; `face` is the face of the run so far
// (-1 at the start), which a face should keep for characters it has, so that spaces and
// punctuation stay in their words' runs.
using FaceChooser = std::function<int(char32_t c, int face)>;

std::vector<TextRun> visualRuns(const std::string& utf8, const FaceChooser& faceFor);

// Characters of scripts that need a shaper (anything but Latin, Greek, Cyrillic and the
// shared characters), or that run right to left.
bool needsShaping(const std::string& utf8);

// The ISO 15924 script of `c` ("Latn", "Arab", "Hani"...), or "" for the characters every
// script shares (spaces, digits, punctuation, emoji) and marks.
std::string scriptTagOf(char32_t c);

// The UTF-8 text's characters; malformed bytes become U+FFFD.
std::u32string decodeUtf8(const std::string& utf8);

} // namespace plat::sdl_ttf

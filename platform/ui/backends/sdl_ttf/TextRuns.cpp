/*
 * Turns one line of UTF-8 into runs a shaper can draw, each with one face, one script tag and one
 * bidirectional level. The text is first decoded to code points. Each code point then gets a
 * script from HarfBuzz (shared characters take the script of their neighbours) and an embedding
 * level from FriBidi. visualRuns starts a new run wherever face, level or script tag changes, then
 * reorders whole runs into left-to-right display order. The text inside each run stays in logical
 * order. needsShaping is a cheaper test that callers can make before any of this.
 */
#include "platform/ui/backends/sdl_ttf/TextRuns.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

namespace plat::sdl_ttf {

namespace {

// Writes one code point as 1 to 4 UTF-8 bytes, with no validity checks. Its only caller passes
// code points produced by decodeUtf8, which never yields surrogates or values above U+10FFFF.
// Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

hb_unicode_funcs_t* unicode() {
    return hb_unicode_funcs_get_default();
}

// Scripts drawn as text always was here: no shaping beyond kerning.
bool isPlainScript(hb_script_t script) {
    return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC ||
           script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// Marks, joiners, variation selectors and emoji modifiers: drawn with the letter before.
bool belongsToPrevious(char32_t c) {
    // The Format category covers zero-width joiners and non-joiners. The default branch adds the
    // variation selectors (FE00–FE0F and E0100–E01EF) and the emoji skin-tone modifiers
    // (1F3FB–1F3FF), which no mark category includes.
    switch (hb_unicode_general_category(unicode(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
               (c >= 0x1F3FB && c <= 0x1F3FF);
    }
}

// Each character's script, the shared ones taking that of the letters around them.
std::vector<hb_script_t> scriptsOf(const std::u32string& text) {
    // Forward pass: each real script becomes `last`, and Common and Inherited characters copy it.
    // Unknown keeps its own value and does not change `last`. Characters before the first letter
    // therefore stay Common; an Inherited one there also becomes Common, because `last` starts as
    // Common.
    std::vector<hb_script_t> scripts(text.size());
    hb_script_t last = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < text.size(); ++i) {
        const hb_script_t own = hb_unicode_script(unicode(), text[i]);
        if (own != HB_SCRIPT_COMMON && own != HB_SCRIPT_INHERITED && own != HB_SCRIPT_UNKNOWN) last = own;
        scripts[i] = own == HB_SCRIPT_COMMON || own == HB_SCRIPT_INHERITED ? last : own;
    }
    // Shared characters before the first letter take the first letter's script.
    hb_script_t next = HB_SCRIPT_COMMON;
    // `i-- > 0` runs from the last index down to 0 without unsigned wraparound. Example: in "12
    // abc" the digits and the space are still Common after the first pass, and here they take
    // Latin from the "a". A line with no letters at all stays Common.
    for (size_t i = text.size(); i-- > 0;) {
        if (scripts[i] != HB_SCRIPT_COMMON)
            next = scripts[i];
        else
            scripts[i] = next;
    }
    return scripts;
}

// Collapsing the plain scripts to one tag keeps a Latin word and a Cyrillic one, and the Common
// spaces between them, in a single run. Other scripts unpack HarfBuzz's 32-bit tag, high byte
// first, into its four ISO 15924 letters.
std::string scriptTag(hb_script_t script) {
    if (isPlainScript(script)) return "Zzzz";
    const hb_tag_t tag = hb_script_to_iso15924_tag(script);
    return {char(tag >> 24), char((tag >> 16) & 0xFF), char((tag >> 8) & 0xFF), char(tag & 0xFF)};
}

// Embedding levels by the bidirectional algorithm, the line's direction found from its text.
std::vector<FriBidiLevel> levelsOf(const std::u32string& text) {
    // Levels start at 0 (left to right). They stay 0 for empty text and for text with no
    // right-to-left bidi type, which skips the bracket and paragraph passes entirely.
    std::vector<FriBidiLevel> levels(text.size(), 0);
    if (text.empty()) return levels;
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    const auto length = FriBidiStrIndex(text.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    if (std::none_of(types.begin(), types.end(), [](FriBidiCharType t) { return FRIBIDI_IS_RTL(t) != 0; }))
        return levels;
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    // FRIBIDI_PAR_ON makes FriBidi take the paragraph direction from the first strong character.
    // If FriBidi reports failure, every level is reset to 0 so that callers still get
    // left-to-right runs.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), 0);
    return levels;
}

} // namespace

// The lead byte's high bits give the sequence length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
// 4). Any other lead byte gives 0 and is always rejected. Also rejected are truncated sequences,
// bad continuation bytes, overlong forms (below `smallest`), values past U+10FFFF and surrogates.
// Each rejection emits one U+FFFD and advances just one byte, so the next byte gets its own chance
// to start a character. Example: "\xC3(" gives U+FFFD and then "(".
std::u32string decodeUtf8(const std::string& utf8) {
    std::u32string out;
    // A string never has more code points than bytes, so this one reservation is enough.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        // For length 0 this still masks with 0x07, but `ok` is false and the value is dropped at
        // the check below.
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool ok = length > 0 && i + size_t(length) <= utf8.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + size_t(k)]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (!ok || c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += char32_t(0xFFFD);
            ++i;
            continue;
        }
        out += c;
        i += size_t(length);
    }
    return out;
}

// Unlike scriptTag, this gives Latin, Greek and Cyrillic their own tags. Only Common, Inherited
// and Unknown map to "".
std::string scriptTagOf(char32_t c) {
    const hb_script_t script = hb_unicode_script(unicode(), c);
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN) return "";
    const hb_tag_t tag = hb_script_to_iso15924_tag(script);
    return {char(tag >> 24), char((tag >> 16) & 0xFF), char((tag >> 8) & 0xFF), char(tag & 0xFF)};
}

// Fast path on raw bytes. Continuation bytes are 0x80–0xBF, and U+0580 encodes as D6 80. So if
// every byte is below 0xD6, every character is below U+0580 and nothing is decoded. Otherwise any
// character of a non-plain script, Hebrew and Arabic included, makes the answer true.
bool needsShaping(const std::string& utf8) {
    bool plain = true;
    for (unsigned char c : utf8)
        plain = plain && c < 0xD6; // below U+0580: Latin, Greek, Cyrillic, Armenian
    if (plain) return false;
    for (char32_t c : decodeUtf8(utf8)) {
        if (!isPlainScript(hb_unicode_script(unicode(), c))) return true;
    }
    return false;
}

// runLevels runs parallel to runs, holding each run's full level and not just its parity. That
// way, nested embeddings with the same direction still form separate runs, which the reordering
// below needs.
std::vector<TextRun> visualRuns(const std::string& utf8, const FaceChooser& faceFor) {
    const std::u32string text = decodeUtf8(utf8);
    const std::vector<hb_script_t> scripts = scriptsOf(text);
    const std::vector<FriBidiLevel> levels = levelsOf(text);

    std::vector<TextRun> runs;
    std::vector<int> runLevels;
    int face = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // faceFor is asked at the first character (face is still -1) and at every character that
        // does not attach to the one before. Marks and joiners keep the current face, so they stay
        // in their letter's run.
        if (face < 0 || !belongsToPrevious(c)) face = faceFor(c, face);
        const bool rightToLeft = (levels[i] & 1) != 0;
        const std::string script = scriptTag(scripts[i]);
        if (runs.empty() || runs.back().face != face || runLevels.back() != levels[i] ||
            runs.back().script != script) {
            runs.push_back({"", face, rightToLeft, script});
            runLevels.push_back(levels[i]);
        }
        appendUtf8(runs.back().text, c);
    }
    if (runs.empty()) return runs;

    // From the highest level down to the lowest odd one, each stretch of runs at that level
    // or above turns around.
    const int highest = *std::max_element(runLevels.begin(), runLevels.end());
    // lowestOdd starts past highest. If no run has an odd level, the loop below does not run and
    // the logical order is kept.
    int lowestOdd = highest + 1;
    for (int level : runLevels)
        if (level & 1) lowestOdd = std::min(lowestOdd, level);
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t start = 0; start < order.size();) {
            // The test reads levels through `order`, so stretches already turned at a higher level
            // move as one block when a lower level turns them again.
            if (runLevels[order[start]] < level) {
                ++start;
                continue;
            }
            size_t end = start;
            while (end < order.size() && runLevels[order[end]] >= level)
                ++end;
            std::reverse(order.begin() + long(start), order.begin() + long(end));
            start = end;
        }
    }
    std::vector<TextRun> visual;
    visual.reserve(runs.size());
    // Runs are moved, not copied; `runs` is not read again afterwards.
    for (size_t i : order)
        visual.push_back(std::move(runs[i]));
    return visual;
}

} // namespace plat::sdl_ttf

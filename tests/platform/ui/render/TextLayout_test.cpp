#include "platform/ui/render/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

// Every character (a UTF-8 lead byte) is 10 pixels wide.
int tenPerCharacter(const std::string& text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count * 10;
}

struct Case {
    const char* name;
    std::string text;
    TextLayoutRules rules;
    std::vector<std::string> lines;
};

TEST(TextLayout, WrapsTruncatesAndKeepsTheEnd) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const Case cases[] = {
        {"fits on one line", "hello", {100, 1, false, TextOverflow::TruncateTail}, {"hello"}},
        {"one line cut with an ellipsis",
         "hello world",
         {70, 1, false, TextOverflow::TruncateTail},
         {"hello" + ellipsis}},
        {"one line shows its end while typed",
         "hello world",
         {50, 1, false, TextOverflow::KeepEnd},
         {"world"}},
        {"paragraph breaks on one line become spaces",
         "a\nb",
         {100, 1, false, TextOverflow::TruncateTail},
         {"a b"}},
        {"words wrap",
         "the quick brown fox",
         {100, 5, true, TextOverflow::TruncateTail},
         {"the quick", "brown fox"}},
        {"paragraph breaks start new lines, empty ones too",
         "ab\n\ncd",
         {100, 5, true, TextOverflow::TruncateTail},
         {"ab", "", "cd"}},
        {"a word wider than the line is broken",
         "abcdefghij",
         {40, 5, true, TextOverflow::TruncateTail},
         {"abcd", "efgh", "ij"}},
        {"lines past the limit end the last kept one with an ellipsis",
         "aa bb cc dd ee",
         {60, 2, true, TextOverflow::TruncateTail},
         {"aa bb", "cc dd" + ellipsis}},
        {"multi-byte characters count once",
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         {20, 5, true, TextOverflow::TruncateTail},
         {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"a line too narrow for one character still shows it",
         "ab",
         {5, 5, true, TextOverflow::TruncateTail},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layoutLines(c.text, c.rules, tenPerCharacter), c.lines);
    }
}

} // namespace

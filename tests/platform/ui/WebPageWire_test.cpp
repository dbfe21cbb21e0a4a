// A page's layout request and its answer cross from one process to the other whole, and an
// answer from a worker that went wrong (cut short, lying about its counts, indices or
// text, or naming a reason of the program's own) is never taken for a layout.
#include "platform/ui/WebPageWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

plat::WebPageLayout everyKindOfItem() {
    plat::WebPageLayout layout;
    layout.title = "Sign in \xE2\x80\x94 caf\xC3\xA9";
    layout.width = 320;
    layout.height = 2000;
    layout.pictures = {"http://127.0.0.1/a.png", "file:///bundle/b.png"};
    layout.clips = {{0, 10, 300, 100}, {-5, 20, 40, 50}};
    layout.items.push_back(
        {-1, plat::PageText{
                 {10, 20, 30, 18}, "\xD7\x90\xD7\x91", 16, true, true, true, false, 13, {1, 2, 3, 255}}});
    layout.items.push_back({0, plat::PageFill{{1, 2, 3, 4}, {255, 0, 0, 128}}});
    layout.items.push_back(
        {1,
         plat::PageBorders{{0, 0, 100, 50}, {1, 0, 2, 3}, {{{1, 1, 1, 1}, {}, {2, 2, 2, 2}, {3, 3, 3, 3}}}}});
    layout.items.push_back({-1, plat::PageBackground{{0, 0, 320, 2000},
                                                     {255, 255, 255, 255},
                                                     1,
                                                     {-20, 30, 4, 4},
                                                     true,
                                                     false,
                                                     "Company logo",
                                                     false}});
    layout.items.push_back({0, plat::PageCheckMark{{5, 5, 13, 13}, true}});
    layout.links = {"http://127.0.0.1/next"};
    plat::WebForm form{"https://127.0.0.1/login", "POST", "multipart/form-data", {}};
    form.fields.push_back({"text", "user", "ann", plat::Rect(10, 40, 200, 20)});
    form.fields.push_back({"submit", "go", "Log in", plat::Rect(10, 70, 60, 24)});
    layout.forms.push_back(form);
    layout.regions.push_back({{10, 20, 30, 18}, 3, 0, -1, -1});
    layout.regions.push_back({{10, 70, 60, 24}, 5, -1, 0, 1});
    return layout;
}

TEST(WebPageWire, RequestsAndAnswersComeThroughWhole) {
    plat::WebPageRequest request;
    request.markup = std::string("<p>a\0b\xff\xfe</p>", 12); // markup however broken
    request.url = "https://127.0.0.1:4443/dialog?x=1";
    request.width = 540;
    request.viewportHeight = 380;
    request.scale = 1.92;
    request.pictures = {{"http://127.0.0.1/a.png", 40, 30}};
    EXPECT_EQ(plat::decodeRequest(plat::encodeRequest(request)), request);

    plat::WebPageLayout layout = everyKindOfItem();
    layout.links.front() += "?q=\xe9"; // an address as the page wrote it
    const auto answer = plat::decodeAnswer(plat::encodeAnswer(layout));
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<plat::WebPageLayout>(*answer), layout);
    for (const auto refusal : {plat::WebPageRefusal::TooDeep, plat::WebPageRefusal::TooCostlyStyles}) {
        const auto refused = plat::decodeAnswer(plat::encodeAnswer(refusal));
        ASSERT_TRUE(refused);
        EXPECT_EQ(std::get<plat::WebPageRefusal>(*refused), refusal);
    }
}

TEST(WebPageWire, AnAnswerOfCheckMarksAloneComesThroughWhole) {
    // A check mark is the smallest item, so a page of nothing else packs the most in.
    plat::WebPageLayout layout;
    for (int i = 0; i < 20; ++i)
        layout.items.push_back({-1, plat::PageCheckMark{{5, 5 + 20 * i, 13, 13}, i % 2 == 0}});
    const auto answer = plat::decodeAnswer(plat::encodeAnswer(layout));
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<plat::WebPageLayout>(*answer), layout);
}

TEST(WebPageWire, AnAnswerCutShortAnywhereIsNoAnswer) {
    const std::string whole = plat::encodeAnswer(everyKindOfItem());
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(plat::decodeAnswer(std::string_view(whole).substr(0, length))) << length;
    EXPECT_FALSE(plat::decodeAnswer(whole + '\0')) << "a byte left over";
    const std::string request = plat::encodeRequest({});
    for (size_t length = 0; length < request.size(); ++length)
        EXPECT_FALSE(plat::decodeRequest(std::string_view(request).substr(0, length))) << length;
}

// The answer with the four bytes at `at` (a count, an index or a number) replaced.
std::string withWord(std::string bytes, size_t at, uint32_t word) {
    std::memcpy(bytes.data() + at, &word, 4); // the format is little-endian, as this machine
    return bytes;
}

TEST(WebPageWire, AnAnswerThatLiesIsNoAnswer) {
    // Layouts that are wrong in one thing each, and what makes them wrong.
    struct Case {
        const char* name;
        std::function<void(plat::WebPageLayout&)> spoil;
    };
    const Case cases[] = {
        {"a clip that is not there", [](plat::WebPageLayout& l) { l.items[1].clip = 2; }},
        {"a picture that is not there",
         [](plat::WebPageLayout& l) { std::get<plat::PageBackground>(l.items[3].what).picture = 2; }},
        {"a link that is not there", [](plat::WebPageLayout& l) { l.regions[0].link = 1; }},
        {"a field that is not there", [](plat::WebPageLayout& l) { l.regions[1].field = 2; }},
        {"a region of a link and a field at once", [](plat::WebPageLayout& l) { l.regions[1].link = 0; }},
        {"a region of neither", [](plat::WebPageLayout& l) { l.regions[1].form = -1; }},
        {"text that is not UTF-8", [](plat::WebPageLayout& l) { l.title = "caf\xE9"; }},
        {"a word in a giant face",
         [](plat::WebPageLayout& l) { std::get<plat::PageText>(l.items[0].what).size = 257; }},
        {"a word in no face",
         [](plat::WebPageLayout& l) { std::get<plat::PageText>(l.items[0].what).size = 0; }},
        {"a box beyond the page's reach",
         [](plat::WebPageLayout& l) { std::get<plat::PageFill>(l.items[1].what).box.y = (1 << 30) + 1; }},
        {"a negative border",
         [](plat::WebPageLayout& l) { std::get<plat::PageBorders>(l.items[2].what).widths[0] = -1; }},
        {"a page of negative height", [](plat::WebPageLayout& l) { l.height = -1; }},
    };
    for (const Case& c : cases) {
        plat::WebPageLayout layout = everyKindOfItem();
        c.spoil(layout);
        EXPECT_FALSE(plat::decodeAnswer(plat::encodeAnswer(layout))) << c.name;
    }

    // Counts far beyond what the bytes could hold, and reasons that are the program's own.
    const std::string empty = plat::encodeAnswer(plat::WebPageLayout{});
    const size_t pictures = 5 + 1 + 4 + 4 + 4; // mark, kind, title, width, height
    for (const uint32_t count : {1u, 1000u, 0xFFFFFFFFu})
        EXPECT_FALSE(plat::decodeAnswer(withWord(empty, pictures, count))) << count << " pictures";
    for (const auto own : {plat::WebPageRefusal::TooLong, plat::WebPageRefusal::TooMuchMemory,
                           plat::WebPageRefusal::NotLaidOut}) {
        std::string refused = plat::encodeAnswer(plat::WebPageRefusal::TooDeep);
        refused.back() = char(own);
        EXPECT_FALSE(plat::decodeAnswer(refused)) << int(own);
    }
    EXPECT_FALSE(plat::decodeAnswer("JBWA1\x03"));
    EXPECT_FALSE(plat::decodeAnswer("XXXXX\x02\x00"));
}

TEST(WebPageWire, ATapReachesTheDeepestLinkOrControlUnderIt) {
    const plat::WebPageLayout layout = everyKindOfItem();
    EXPECT_EQ(layout.hitTest({15, 25}).kind, plat::WebHit::Kind::Link);
    EXPECT_EQ(layout.hitTest({15, 25}).url, "http://127.0.0.1/next");
    const plat::WebHit submit = layout.hitTest({12, 80});
    EXPECT_EQ(submit.kind, plat::WebHit::Kind::Submit);
    EXPECT_EQ(submit.form, 0);
    EXPECT_EQ(submit.field, 1);
    EXPECT_EQ(layout.hitTest({9, 25}).kind, plat::WebHit::Kind::None);
    EXPECT_EQ(layout.hitTest({40, 25}).kind, plat::WebHit::Kind::None) << "the right edge is outside";

    // A control inside a link wins; of two alike, the later.
    plat::WebPageLayout nested = layout;
    nested.regions[1].box = {0, 0, 100, 100};
    nested.regions[1].depth = 2;
    EXPECT_EQ(nested.hitTest({15, 25}).kind, plat::WebHit::Kind::Link);
    nested.regions[1].depth = 3;
    EXPECT_EQ(nested.hitTest({15, 25}).kind, plat::WebHit::Kind::Submit);
}

} // namespace

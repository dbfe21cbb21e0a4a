#include "Texts.h"

namespace resgen {
namespace {

const char* const kParagraphs[] = {
    "Meet the Jibberloos: a small crowd of friendly bacteria who live in a drop of blood on your screen and "
    "love nothing more than a good chat.",
    "Talk to them and they listen. Stop, and they say it all back to you in their own squeaky little voices, "
    "all together, their mouths flapping along.",
    "Tickle one and it giggles; keep tickling and it cannot stop laughing, and the giggles spread to its "
    "neighbours. Flick them and they fly. Tilt the screen and they roll.",
    "Feed one a donut and it splits in two. Toss in the pill and watch out: it pops whatever it touches. "
    "The needle? Let us just say things get a little crazy.",
    "Press the red button to record a show, play it back and share it with your friends.",
    "No bacteria were harmed in the making of this toy. Well, a few popped, but they were laughing.",
};

} // namespace

std::string aboutText() {
    std::string text = "Jibberloo\n";
    for (const char* p : kParagraphs)
        text += std::string("\n") + p + "\n";
    return text;
}

std::string aboutPage() {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>About Jibberloo</title>\n"
        "<style>\n"
        "body { font-family: sans-serif; color: #eaffea; background: transparent; margin: 24px; }\n"
        "h1 { color: #b8f07a; font-size: 1.6em; }\n"
        "p { line-height: 1.4; }\n"
        ".portrait { text-align: center; margin: 8px 0; }\n"
        "</style>\n</head>\n<body>\n<h1>Jibberloo</h1>\n"
        "<p class=\"portrait\"><img src=\"aboutCharacter.png\" width=\"96\" height=\"140\" alt=\"\"></p>\n";
    for (const char* p : kParagraphs)
        page += std::string("<p>") + p + "</p>\n";
    page += "</body>\n</html>\n";
    return page;
}

} // namespace resgen

// An alert's message is laid out in a box sized before any font is at hand: the box must
// hold every line the renderer then wraps the text into, or the message is cut off with
// "…" (long quoted names and paths at a line's end cost more than an average line).
#include "platform/ui/OverlayParts.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/RenderedTextMeasurer.h"
#include "platform/ui/render/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace plat;

namespace {

TEST(AlertMessageFit, TheMessageBoxHoldsEveryLineTheRendererWraps) {
    const auto fonts = sdl_ttf::makeTextRasterizer();
    const double width = 284.0 - 2 * 12.0; // the alert box less its margins
    const Font font = Font::systemFont(15.0);
    const std::string messages[] = {
        "Please ensure you have enough space left on the device to make a video (20MB+).",
        "Plug in your microphone...\n\nOr run jibberloo --mic FILE\nto let it hear a sound file.",
        "The video site is not set up: \"youtube.upload_host\" is no host name, and "
        "\"youtube.developer_key\" "
        "is no developer key (98 characters: letters a-z and A-Z, digits, \"-\" and \"_\"). Set them in the "
        "settings file \"~/.config/jibberloo/settings.json\".",
        "Cannot send email, you do not have configured mail client\n\nSet \"mail.smtp_url\" (your mail "
        "server, "
        "smtps://host:port) and \"mail.from\" (your address) in the settings file "
        "\"~/.config/jibberloo/settings.json\".",
        "The video site is not set up: set \"youtube.login_host\", \"youtube.upload_host\" and "
        "\"youtube.developer_key\" in the settings file \"~/.config/jibberloo/settings.json\".",
        "The social network is not set up: the setting \"facebook.api_key\" is missing. Set it in the "
        "settings "
        "file \"/home/a-rather-long-user-name/.config/jibberloo/settings.json\" (it is not valid JSON at "
        "line "
        "12, column 3, so none of its settings are used).",
        "Error 1: The social network is not set up: the settings \"facebook.login_host\", "
        "\"facebook.api_host\", \"facebook.video_host\", \"facebook.api_key\", \"facebook.api_secret\" and "
        "\"facebook.page_id\" are missing. Set them in the settings file "
        "\"/home/a-rather-long-user-name/.config/jibberloo/settings.json\" (it is not valid JSON at line 12, "
        "column 3, so none of its settings are used).",
        "Error 1: "
        "https://login.social.example:8443/a/very/long/address/without/any/blank/in/it?and=a&query=too",
    };
    // The front ends measure with the renderer's own text; without that, an estimate.
    plat::RenderedTextMeasurer rendered(fonts);
    for (const bool measured : {true, false}) {
        SCOPED_TRACE(measured ? "measured" : "estimated");
        plat::installTextMeasurer(measured ? &rendered : nullptr);
        for (const std::string& message : messages) {
            SCOPED_TRACE(message);
            const auto label = overlay::makeLabel(message, font, width);
            const auto metrics = fonts->metrics(int(font.size), false);
            const int height = int(label->frame().size.height);
            const int fitting =
                height >= metrics.height ? (height - metrics.height) / metrics.lineSkip + 1 : 1;
            TextLayoutRules rules;
            rules.width = int(width);
            rules.maxLines = 1000;
            rules.wrap = true;
            const auto lines = layoutLines(message, rules, [&](const std::string& text) {
                return fonts->measure(text, int(font.size), false);
            });
            EXPECT_GE(fitting, int(lines.size()));
        }
    }
    plat::installTextMeasurer(nullptr);
}

} // namespace

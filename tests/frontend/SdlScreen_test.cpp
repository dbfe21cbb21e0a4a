// The desktop window's screen on SDL's dummy video driver: a frame that comes out as
// the one the window shows is neither uploaded nor presented, so a still scene costs the
// window nothing; a lost window content is shown again when asked.
#include "frontend/TextMeasurer.h"
#include "frontend/desktop/ScreenFit.h"
#include "frontend/desktop/SdlScreen.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class DummyVideo {
  public:
    DummyVideo() {
        // The dummy driver draws in software; the offscreen one would load the system's
        // EGL, whose allocations outlive the leak check.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~DummyVideo() {
        if (ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ready() const { return ready_; }

  private:
    bool ready_ = false;
};

TEST(SdlScreen, PresentsOnlyAFrameThatDiffersFromTheOneShown) {
    DummyVideo video;
    if (!video.ready()) GTEST_SKIP() << "SDL's dummy video driver is missing: " << SDL_GetError();
    frontend::SdlScreen screen({320, 480}, nullptr);
    auto root = std::make_shared<plat::View>(plat::Rect(0, 0, 320, 480));
    root->setBackgroundColor(plat::Color::red());
    auto square = std::make_shared<plat::View>(plat::Rect(10, 10, 50, 50));
    square->setBackgroundColor(plat::Color::white());
    root->addSubview(square);

    EXPECT_TRUE(screen.draw(*root, 0.0).presented) << "the first frame";
    EXPECT_FALSE(screen.draw(*root, 0.1).presented) << "the same picture again";
    square->setBackgroundColor(plat::Color::white()); // no change at all
    EXPECT_FALSE(screen.draw(*root, 0.2).presented);
    square->setFrame(plat::Rect(12, 10, 50, 50));
    EXPECT_TRUE(screen.draw(*root, 0.3).presented) << "the square moved";
    EXPECT_FALSE(screen.draw(*root, 0.4).presented);
    EXPECT_TRUE(screen.draw(*root, 0.5, true).presented) << "the window lost what it showed";
}

// A frame the window showed, read back from its renderer.
struct Shown {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    // Whether the row holds, between x0 and x1, a pixel clearly unlike `background`.
    bool inkInRow(int y, int x0, int x1, const uint8_t background[3]) const {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                    std::abs(p[2] - background[2]) >=
                90)
                return true;
        }
        return false;
    }
};

// The window draws the alert at its own pixel size, the alert measured its message at one
// pixel a point: at every window scale each line of the message shows inside its box.
TEST(SdlScreen, AnAlertShowsEveryLineOfItsMessageAtEveryWindowScale) {
    DummyVideo video;
    if (!video.ready()) GTEST_SKIP() << "SDL's dummy video driver is missing: " << SDL_GetError();
    uitest::Screen device;
    const auto text = plat::sdl_ttf::makeTextRasterizer();
    frontend::InstalledTextMeasurer measurer(text);
    frontend::SdlScreen screen({320, 480}, text);
    SDL_Window* window = SDL_GetWindowFromID(screen.windowId());
    ASSERT_TRUE(window);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    ASSERT_TRUE(renderer);

    const struct {
        std::string message;
        int blankLines; // paragraph breaks, which draw no ink
    } alerts[] = {
        {"The social network is not set up: the settings \"facebook.login_host\", \"facebook.api_host\", "
         "\"facebook.video_host\", \"facebook.api_key\", \"facebook.api_secret\" and \"facebook.page_id\" "
         "are missing. Set them in the settings file "
         "\"/home/a-rather-long-user-name/.config/jibberloo/settings.json\".",
         0},
        {"Cannot send email, you do not have configured mail client\n\nSet \"mail.smtp_url\" (your mail "
         "server, smtps://host:port) and \"mail.from\" (your address) in the settings file "
         "\"~/.config/jibberloo/settings.json\".",
         1},
        // A word longer than a line breaks between characters, its lines full to the pixel.
        {"Error 1: https://login.social.example:8443/a/very/long/address/without/any/blank/in/"
         "it?and=a&query=too&and=a-few-more-words-that-run-on-and-on-to-make-it-long-enough-for-six-"
         "lines-or-more-of-it",
         0},
    };
    const uint8_t boxColour[3] = {13, 26, 77};
    const plat::TextRasterizer::LineMetrics metrics = text->metrics(15, false);
    for (const auto& entry : alerts) {
        SCOPED_TRACE(entry.message);
        auto alert = plat::AlertView::create("Error", entry.message, nullptr, std::string("OK"));
        alert->show();
        const plat::View& box = *alert->subviews().front();
        const auto* label = dynamic_cast<const plat::Label*>(box.subviews()[1].get());
        ASSERT_TRUE(label);
        const plat::Rect message = label->convertRectTo(label->bounds(), nullptr);
        const plat::Rect button =
            alert->buttonAtIndex(0)->convertRectTo(alert->buttonAtIndex(0)->bounds(), nullptr);
        const int lines = int(std::lround((message.height() - metrics.height) / metrics.lineSkip)) + 1;
        ASSERT_GT(lines, 6);
        // 1.31: the phone's screen in a new window on an 800x700 desktop.
        for (const double scale : {1.0, 1.1, 1.17, 1.25, 1.31, 1.5, 1.7, 2.0}) {
            SCOPED_TRACE("window scale " + std::to_string(scale));
            SDL_SetWindowSize(window, int(std::lround(320 * scale)), int(std::lround(480 * scale)));
            SDL_PumpEvents();
            screen.draw(*device.window, 0.0, true);
            Shown shown;
            ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &shown.width, &shown.height), 0);
            const frontend::ScreenFit fit = frontend::fitScreen({320, 480}, shown.width, shown.height);
            ASSERT_NEAR(fit.scale, scale, 0.01);
            shown.rgba.resize(size_t(shown.width) * size_t(shown.height) * 4);
            ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shown.rgba.data(),
                                           shown.width * 4),
                      0)
                << SDL_GetError();
            const auto column = [&](double x) { return int(std::lround(fit.x + x * fit.scale)); };
            const auto row = [&](double y) { return int(std::lround(fit.y + y * fit.scale)); };
            const int left = column(message.minX()), right = column(message.maxX());

            // The lines: bands of inked rows from the message's top to the button's, each
            // taller than a third of a line (an underscore's row below its line is no line).
            const int shortest = int(metrics.height * fit.scale / 3);
            int drawn = 0, band = 0, lastInk = -1;
            for (int y = row(message.minY()); y <= row(button.minY()); ++y) {
                const bool ink = y < row(button.minY()) && shown.inkInRow(y, left, right, boxColour);
                if (ink) lastInk = y;
                band = ink ? band + 1 : (band >= shortest ? (++drawn, 0) : 0);
            }
            EXPECT_EQ(drawn, lines - entry.blankLines) << "every line of the message";
            EXPECT_LT(lastInk, row(message.maxY())) << "inside the message's box";
            // The last line is there, not only the one before it: ink in its lower half.
            bool lastLine = false;
            for (int y = row(message.maxY() - metrics.height / 2.0); y < row(message.maxY()); ++y)
                lastLine = lastLine || shown.inkInRow(y, left, right, boxColour);
            EXPECT_TRUE(lastLine) << "the last line is drawn";
        }
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

} // namespace

// The desktop window's screen on SDL's dummy video driver: a frame that comes out as
// the one the window shows is neither uploaded nor presented, so a still scene costs the
// window nothing; a lost window content is shown again when asked.
#include "frontend/desktop/SdlScreen.h"
#include "platform/ui/View.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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

} // namespace

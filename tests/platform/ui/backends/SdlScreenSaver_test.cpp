// The idle-timer switch on the desktop: SDL's screen-saver inhibition follows it.
#include "platform/ui/Application.h"
#include "platform/ui/backends/sdl_screensaver/SdlScreenSaver.h"
#include "tests/support/ProgramState.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using plat::sdl_screensaver::SdlScreenSaver;

TEST(SdlScreenSaver, TheScreenSaverIsInhibitedExactlyWhileTheIdleTimerIsDisabled) {
    testenv::ProgramState state;
    // The dummy video driver lets SDL_Init succeed without a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Right after SDL_Init, and before any backend is installed, SDL inhibits the screen saver by
    // itself.
    EXPECT_FALSE(SdlScreenSaver::isScreenSaverAllowed()) << "SDL inhibits it by itself";

    plat::Application& app = plat::Application::sharedApplication();
    SdlScreenSaver screenSaver;
    app.setIdleTimerBackend(&screenSaver);
    // Installing the backend while the idle timer is enabled lifts SDL's own inhibition.
    EXPECT_TRUE(SdlScreenSaver::isScreenSaverAllowed()) << "the idle timer runs, so may the screen saver";
    app.setIdleTimerDisabled(true);
    EXPECT_FALSE(SdlScreenSaver::isScreenSaverAllowed());
    // Disabling twice keeps the inhibition, and one enable below is enough to end it.
    app.setIdleTimerDisabled(true);
    EXPECT_FALSE(SdlScreenSaver::isScreenSaverAllowed());
    app.setIdleTimerDisabled(false);
    EXPECT_TRUE(SdlScreenSaver::isScreenSaverAllowed());

    // Installed while disabled (a conversion already running), it inhibits at once.
    app.setIdleTimerBackend(nullptr);
    app.setIdleTimerDisabled(true);
    // With no backend installed, disabling the idle timer leaves SDL's state untouched.
    EXPECT_TRUE(SdlScreenSaver::isScreenSaverAllowed()) << "no backend, no effect";
    app.setIdleTimerBackend(&screenSaver);
    // Installing the backend while the idle timer is disabled inhibits at once, without another
    // call to setIdleTimerDisabled.
    EXPECT_FALSE(SdlScreenSaver::isScreenSaverAllowed());
    app.reset();
    SDL_Quit();
}

} // namespace

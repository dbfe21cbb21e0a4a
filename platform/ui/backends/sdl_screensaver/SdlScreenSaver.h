#pragma once
// SDL2 backend of the idle-timer switch: the desktop's screen saver is inhibited while the
// application disables its idle timer, and allowed otherwise.
//
// Gives: SDL_DisableScreenSaver / SDL_EnableScreenSaver on each change (SDL inhibits the
// screen saver by itself when its video starts; installing the backend puts the
// application's state in its place). Needs SDL's video initialised for its whole life.
// Leaves out: resetting the screen saver's countdown without inhibiting it.
#include "platform/ui/IdleTimer.h"

namespace plat::sdl_screensaver {

class SdlScreenSaver final : public IdleTimerBackend {
  public:
    void setIdleTimerDisabled(bool disabled) override;
    // Whether SDL lets the screen saver run now.
    static bool isScreenSaverAllowed();
};

} // namespace plat::sdl_screensaver

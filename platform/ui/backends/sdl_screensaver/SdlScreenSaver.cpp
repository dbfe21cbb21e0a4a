/*
 * Maps the application's idle-timer switch onto SDL's screen saver inhibition, and reports whether
 * SDL lets the screen saver run now.
 */
#include "platform/ui/backends/sdl_screensaver/SdlScreenSaver.h"

#include <SDL2/SDL.h>

namespace plat::sdl_screensaver {

void SdlScreenSaver::setIdleTimerDisabled(bool disabled) {
    if (disabled)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

bool SdlScreenSaver::isScreenSaverAllowed() {
    return SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

} // namespace plat::sdl_screensaver

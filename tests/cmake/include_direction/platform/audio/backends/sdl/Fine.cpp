// A backend uses the library it wraps; a header beside it is found as the compiler finds it.
#include "Fine.h"
#include <SDL2/SDL.h>

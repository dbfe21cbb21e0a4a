// A library the line does not list, and SDL where no backend is.
#include <SDL.h>
#include <zlib.h>

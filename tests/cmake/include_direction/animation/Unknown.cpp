// A library the line does not list, and SDL where no backend is.
#include <zlib.h>
#include <SDL.h>

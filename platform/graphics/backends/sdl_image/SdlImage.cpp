#include "platform/graphics/backends/sdl_image/SdlImage.h"

#include "platform/graphics/PixelMath.h"
#include "platform/graphics/PngChunks.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace plat::sdl_image {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The loaders initialise their codec library on first use without a lock; doing it once,
// here, keeps concurrent first decodes from racing.
void initialiseCodecsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG); });
}

[[noreturn]] void failWithSdlError(const char* fallback) {
    const char* reason = SDL_GetError();
    throw std::runtime_error(reason && *reason ? reason : fallback);
}

} // namespace

Image decodePng(const void* data, size_t size) {
    initialiseCodecsOnce();
    if (size == 0 || size > size_t(INT_MAX)) throw std::runtime_error("data size out of range");
    if (!isPngSignature(static_cast<const uint8_t*>(data), size)) throw std::runtime_error("not PNG data");
    // SDL2_image's PNG reader ignores short reads, so libpng would go on reading stale bytes
    // from a truncated file.
    if (!pngChunksLieInside(static_cast<const uint8_t*>(data), size))
        throw std::runtime_error("truncated PNG data");
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    if (!rw) failWithSdlError("cannot open the data");
    // The PNG loader alone, never whatever else the data resembles.
    SDL_Surface* surface = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    SurfacePtr loaded(surface);
    if (!loaded) failWithSdlError("unsupported or corrupt image");
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) failWithSdlError("cannot convert the image to RGBA");
    loaded.reset();

    Image image(rgba->w, rgba->h);
    if (SDL_MUSTLOCK(rgba.get()) && SDL_LockSurface(rgba.get()) != 0) failWithSdlError("cannot lock surface");
    for (int y = 0; y < rgba->h; ++y) {
        const auto* in = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        uint32_t* out = image.mutablePixels() + size_t(y) * size_t(image.width());
        for (int x = 0; x < rgba->w; ++x, in += 4)
            out[x] = pixelmath::premultiply({in[0], in[1], in[2], in[3]});
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return image;
}

} // namespace plat::sdl_image

#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace plat::sdl_ttf {

namespace {

// FreeType's library object is shared by every font: one lock for all of them.
std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

constexpr int kLargestPixelSize = 1024;

struct FontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

std::string ttfError() {
    const char* reason = TTF_GetError();
    return reason && *reason ? reason : "unknown error";
}

class SdlTtfText final : public TextRasterizer {
  public:
    explicit SdlTtfText(FontFiles files) : files_(std::move(files)) {
        std::lock_guard lock(libraryLock());
        if (TTF_Init() != 0) throw std::runtime_error("cannot start the font library: " + ttfError());
        initialised_ = true;
        for (bool bold : {false, true})
            font(17, bold); // refuses a missing font now, not mid-run
    }

    ~SdlTtfText() override {
        std::lock_guard lock(libraryLock());
        fonts_.clear();
        if (initialised_) TTF_Quit();
    }

    LineMetrics metrics(int pixelSize, bool bold) override {
        std::lock_guard lock(libraryLock());
        TTF_Font* f = font(pixelSize, bold);
        return {TTF_FontHeight(f), TTF_FontLineSkip(f)};
    }

    int measure(const std::string& text, int pixelSize, bool bold) override {
        if (text.empty()) return 0;
        std::lock_guard lock(libraryLock());
        int width = 0, height = 0;
        if (TTF_SizeUTF8(font(pixelSize, bold), text.c_str(), &width, &height) != 0) return 0;
        return width;
    }

    Image renderLine(const std::string& text, int pixelSize, bool bold) override {
        if (text.empty()) return Image(0, 0);
        std::lock_guard lock(libraryLock());
        SurfacePtr surface(
            TTF_RenderUTF8_Blended(font(pixelSize, bold), text.c_str(), SDL_Color{255, 255, 255, 255}));
        if (!surface) return Image(0, 0); // text the font cannot render at all: nothing to show
        if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
            surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
            if (!surface) return Image(0, 0);
        }
        Image line(surface->w, surface->h);
        for (int y = 0; y < surface->h; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                               size_t(y) * size_t(surface->pitch));
            uint32_t* out = line.mutablePixels() + size_t(y) * size_t(line.width());
            for (int x = 0; x < surface->w; ++x) {
                const auto ink = uint8_t(in[x] >> 24);
                out[x] = packPixel({ink, ink, ink, ink}); // premultiplied white
            }
        }
        return line;
    }

  private:
    // Caller holds the library lock.
    TTF_Font* font(int pixelSize, bool bold) {
        pixelSize = std::clamp(pixelSize, 1, kLargestPixelSize);
        const auto key = std::make_pair(pixelSize, bold);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second.get();
        const std::string& path = bold ? files_.bold : files_.regular;
        FontPtr opened(TTF_OpenFont(path.c_str(), pixelSize));
        if (!opened) throw std::runtime_error("cannot open the font " + path + ": " + ttfError());
        return fonts_.emplace(key, std::move(opened)).first->second.get();
    }

    FontFiles files_;
    bool initialised_ = false;
    std::map<std::pair<int, bool>, FontPtr> fonts_;
};

} // namespace

std::shared_ptr<TextRasterizer> makeTextRasterizer(const FontFiles& files) {
    return std::make_shared<SdlTtfText>(files);
}

} // namespace plat::sdl_ttf

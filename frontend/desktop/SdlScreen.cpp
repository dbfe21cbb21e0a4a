#include "frontend/desktop/SdlScreen.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace frontend {

namespace {

[[noreturn]] void failWithSdlError(const std::string& what) {
    throw std::runtime_error(what + ": " + SDL_GetError());
}

} // namespace

SdlScreen::SdlScreen(plat::Size screen, std::shared_ptr<plat::TextRasterizer> text)
    : screen_(screen), software_(std::move(text)) {
    SDL_Rect desktop{0, 0, int(screen.width), int(screen.height)};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    const double scale = windowScaleFor(screen, desktop.w, desktop.h);
    window_ = SDL_CreateWindow(
        "Jibberloo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(std::lround(screen.width * scale)),
        int(std::lround(screen.height * scale)), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) failWithSdlError("cannot open a window");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        failWithSdlError("cannot draw into the window");
    }
}

SdlScreen::~SdlScreen() {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

uint32_t SdlScreen::windowId() const {
    return SDL_GetWindowID(window_);
}

ScreenFit SdlScreen::fitInWindow() const {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return fitScreen(screen_, width, height);
}

plat::Point SdlScreen::windowToPoints(double x, double y) const {
    return fitInWindow().toPoints(x, y);
}

plat::Point SdlScreen::fractionToPoints(double x, double y) const {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return windowToPoints(x * width, y * height);
}

SdlScreen::Drawn SdlScreen::draw(const plat::View& root, double now, bool force) {
    int pixelWidth = 0, pixelHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &pixelWidth, &pixelHeight) != 0)
        failWithSdlError("cannot measure the window");
    const ScreenFit fit = fitScreen(screen_, pixelWidth, pixelHeight);
    const int width = std::max(1, int(std::lround(fit.width)));
    const int height = std::max(1, int(std::lround(fit.height)));
    if (!texture_ || frame_.width() != width || frame_.height() != height) {
        if (texture_) SDL_DestroyTexture(texture_);
        // Bytes R, G, B, A in memory, as plat::Image keeps them.
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) failWithSdlError("cannot make the screen texture");
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        frame_ = plat::Image(width, height);
        shown_ = plat::Image(0, 0);
    }
    const plat::RenderResult result = software_.render(root, frame_, fit.scale, now);
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!force && shown_.width() == width && shown_.height() == height &&
        std::memcmp(shown_.pixels(), frame_.pixels(), bytes) == 0)
        return Drawn{result, false};
    std::swap(shown_, frame_);
    if (frame_.width() != width || frame_.height() != height) frame_ = plat::Image(width, height);
    if (SDL_UpdateTexture(texture_, nullptr, shown_.pixels(), width * 4) != 0)
        failWithSdlError("cannot update the screen texture");
    const SDL_Rect destination{int(std::lround(fit.x)), int(std::lround(fit.y)), width, height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    SDL_RenderPresent(renderer_);
    return Drawn{result, true};
}

} // namespace frontend

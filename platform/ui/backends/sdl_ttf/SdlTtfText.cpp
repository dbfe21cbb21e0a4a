#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include "platform/ui/backends/sdl_ttf/TextRuns.h"
#include "platform/ui/render/TextCuts.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace plat::sdl_ttf {

namespace {

// FreeType's library object is shared by every font: one lock for all of them.
std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

constexpr int kLargestPixelSize = 1024;
// Faces kept open at once (a face at a size counts once): the sizes of a few screens' text.
constexpr size_t kMostOpenFonts = 96;
// Characters shaped at once when measuring: the shaper's buffer grows by copying, so a word
// of half a million letters took a fifth of a second whole and a tenth of that in pieces.
constexpr size_t kShapedCharacters = 1024;
// The size fallback faces are opened at to ask which characters they have.
constexpr int kProbeSize = 16;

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

bool readable(const std::string& path) {
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// Copies a rendered run's ink into `line` with its top-left corner at (x, y), clipped.
void copyInk(const SDL_Surface& rendered, Image& line, int x, int y) {
    SurfacePtr converted;
    const SDL_Surface* surface = &rendered;
    if (rendered.format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted.reset(
            SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&rendered), SDL_PIXELFORMAT_ARGB8888, 0));
        if (!converted) return;
        surface = converted.get();
    }
    for (int row = 0; row < surface->h; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= line.height()) continue;
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                           size_t(row) * size_t(surface->pitch));
        uint32_t* out = line.mutablePixels() + size_t(ty) * size_t(line.width());
        for (int col = 0; col < surface->w; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= line.width()) continue;
            const auto ink = std::max(uint8_t(in[col] >> 24), pixelAlpha(out[tx]));
            out[tx] = packPixel({ink, ink, ink, ink}); // premultiplied white
        }
    }
}

class SdlTtfText final : public TextRasterizer {
  public:
    explicit SdlTtfText(const FontFiles& files) {
        faces_.push_back({files.regular, files.bold, {}});
        for (const FallbackFace& face : files.fallbacks)
            if (readable(face.regular)) faces_.push_back(face);
        std::lock_guard lock(libraryLock());
        if (TTF_Init() != 0) throw std::runtime_error("cannot start the font library: " + ttfError());
        initialised_ = true;
        for (bool bold : {false, true})
            font(0, 17, bold); // refuses a missing system font now, not mid-run
    }

    ~SdlTtfText() override {
        std::lock_guard lock(libraryLock());
        fonts_.clear();
        if (initialised_) TTF_Quit();
    }

    LineMetrics metrics(int pixelSize, bool bold) override {
        std::lock_guard lock(libraryLock());
        closeFontsIfMany();
        TTF_Font* f = font(0, pixelSize, bold);
        return {TTF_FontHeight(f), TTF_FontLineSkip(f)};
    }

    int measure(const std::string& text, int pixelSize, bool bold) override {
        if (text.empty()) return 0;
        std::lock_guard lock(libraryLock());
        closeFontsIfMany();
        if (text.size() <= kShapedCharacters) return measureWhole(text, pixelSize, bold);
        int width = 0;
        for (size_t begin = 0; begin < text.size();) {
            const size_t end = textPieceEnd(text, begin, kShapedCharacters);
            width += measureWhole(text.substr(begin, end - begin), pixelSize, bold);
            begin = end;
        }
        return width;
    }

    Image renderLine(const std::string& text, int pixelSize, bool bold) override {
        if (text.empty()) return Image(0, 0);
        std::lock_guard lock(libraryLock());
        closeFontsIfMany();
        const std::vector<TextRun> runs = runsOf(text, pixelSize, bold);
        int width = 0;
        std::vector<int> widths;
        for (const TextRun& run : runs)
            width += widths.emplace_back(runWidth(run, pixelSize, bold));
        TTF_Font* system = font(0, pixelSize, bold);
        const int height = TTF_FontHeight(system);
        if (width <= 0 || height <= 0) return Image(0, 0);
        Image line(width, height);
        int x = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            TTF_Font* f = prepared(runs[i], pixelSize, bold);
            SurfacePtr surface(
                TTF_RenderUTF8_Blended(f, runs[i].text.c_str(), SDL_Color{255, 255, 255, 255}));
            // On the system font's baseline, whatever the run's face.
            if (surface) copyInk(*surface, line, x, TTF_FontAscent(system) - TTF_FontAscent(f));
            x += widths[i];
        }
        return line;
    }

  private:
    // Caller holds the library lock for everything below.

    int measureWhole(const std::string& text, int pixelSize, bool bold) {
        int width = 0;
        for (const TextRun& run : runsOf(text, pixelSize, bold))
            width += runWidth(run, pixelSize, bold);
        return width;
    }

    // The runs of a line; text the system font draws as it is stays one run.
    std::vector<TextRun> runsOf(const std::string& text, int pixelSize, bool bold) {
        if (!needsShaping(text) && systemHasAll(text, pixelSize, bold))
            return {TextRun{text, 0, false, "Zzzz"}};
        return visualRuns(text, [&](char32_t c, int current) { return faceFor(c, current); });
    }

    bool systemHasAll(const std::string& text, int pixelSize, bool bold) {
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return true;
        TTF_Font* system = font(0, pixelSize, bold);
        for (char32_t c : decodeUtf8(text))
            if (c >= 0x80 && !TTF_GlyphIsProvided32(system, c)) return false;
        return true;
    }

    int faceFor(char32_t c, int current) {
        const std::string script = scriptTagOf(c);
        if (script.empty() && current >= 0 && has(current, c)) return current;
        for (size_t f = 1; f < faces_.size(); ++f)
            if (!script.empty() && std::count(faces_[f].claims.begin(), faces_[f].claims.end(), script) &&
                has(int(f), c))
                return int(f);
        if (has(0, c)) return 0;
        for (size_t f = 1; f < faces_.size(); ++f)
            if (has(int(f), c)) return int(f);
        return 0; // nobody has it: the system font's box
    }

    bool has(int face, char32_t c) {
        TTF_Font* probe = font(face, kProbeSize, false);
        return probe && TTF_GlyphIsProvided32(probe, c);
    }

    TTF_Font* prepared(const TextRun& run, int pixelSize, bool bold) {
        TTF_Font* f = font(run.face, pixelSize, bold);
        if (!f) f = font(0, pixelSize, bold);
        TTF_SetFontDirection(f, run.rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(f, run.script.c_str());
        return f;
    }

    int runWidth(const TextRun& run, int pixelSize, bool bold) {
        int width = 0, height = 0;
        if (TTF_SizeUTF8(prepared(run, pixelSize, bold), run.text.c_str(), &width, &height) != 0) return 0;
        return width;
    }

    // Faces opened at many sizes (a page may ask for every size there is) are closed all
    // together, between two calls, when no opened face is in use: each holds its own
    // FreeType face and glyph cache.
    void closeFontsIfMany() {
        if (fonts_.size() >= kMostOpenFonts) fonts_.clear();
    }

    // The face at a size; nullptr for a fallback face that cannot be opened (it is then
    // never asked again).
    TTF_Font* font(int face, int pixelSize, bool bold) {
        pixelSize = std::clamp(pixelSize, 1, kLargestPixelSize);
        const auto key = std::make_tuple(face, pixelSize, bold);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second.get();
        const FallbackFace& files = faces_[size_t(face)];
        const bool ownBold = bold && !files.bold.empty();
        const std::string& path = ownBold ? files.bold : files.regular;
        FontPtr opened(TTF_OpenFont(path.c_str(), pixelSize));
        if (!opened) {
            if (face == 0) throw std::runtime_error("cannot open the font " + path + ": " + ttfError());
            faces_[size_t(face)].claims.clear();
        } else if (bold && !ownBold) {
            TTF_SetFontStyle(opened.get(), TTF_STYLE_BOLD);
        }
        return fonts_.emplace(key, std::move(opened)).first->second.get();
    }

    std::vector<FallbackFace> faces_; // the system font first
    bool initialised_ = false;
    std::map<std::tuple<int, int, bool>, FontPtr> fonts_;
};

} // namespace

std::vector<FallbackFace> debianFallbackFaces() {
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    auto notoUi = [&](const std::string& name, std::vector<std::string> claims) {
        return FallbackFace{noto + name + "-Regular.ttf", noto + name + "-Bold.ttf", std::move(claims)};
    };
    return {
        notoUi("NotoSansArabicUI", {"Arab"}),
        notoUi("NotoSansDevanagariUI", {}),
        notoUi("NotoSansBengaliUI", {}),
        notoUi("NotoSansGurmukhiUI", {}),
        notoUi("NotoSansGujaratiUI", {}),
        notoUi("NotoSansOriyaUI", {}),
        notoUi("NotoSansTamilUI", {}),
        notoUi("NotoSansTeluguUI", {}),
        notoUi("NotoSansKannadaUI", {}),
        notoUi("NotoSansMalayalamUI", {}),
        notoUi("NotoSansSinhalaUI", {}),
        notoUi("NotoSansThaiUI", {"Thai"}),
        notoUi("NotoSansLaoUI", {"Laoo"}),
        notoUi("NotoSansKhmerUI", {}),
        notoUi("NotoSansMyanmarUI", {}),
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "", {"Hani", "Hira", "Kana", "Hang", "Bopo"}},
        {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", "", {}},
    };
}

std::shared_ptr<TextRasterizer> makeTextRasterizer(const FontFiles& files) {
    return std::make_shared<SdlTtfText>(files);
}

} // namespace plat::sdl_ttf

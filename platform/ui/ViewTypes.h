#pragma once
// Small value types shared by the views and by whoever draws them: colours, fonts, text
// alignment, content modes and where an image goes inside a view for a content mode.
//
// Gives: RGBA colours with components from 0 to 1, the system and bold system fonts at a
// size, the platform's content modes and their placement rule. Leaves out: colour spaces,
// pattern colours, font families other than the system font, line-break modes.
#include "platform/foundation/Geometry.h"

namespace plat {

struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;

    bool operator==(const Color&) const = default;
    bool isClear() const { return a <= 0.0; }

    static constexpr Color rgba(double red, double green, double blue, double alpha = 1.0) {
        return Color{red, green, blue, alpha};
    }
    static constexpr Color gray(double white, double alpha = 1.0) {
        return Color{white, white, white, alpha};
    }
    static constexpr Color clear() { return Color{}; }
    static constexpr Color black() { return Color{0, 0, 0, 1}; }
    static constexpr Color white() { return Color{1, 1, 1, 1}; }
    static constexpr Color red() { return Color{1, 0, 0, 1}; }
    static constexpr Color darkGray() { return Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static constexpr Color lightGray() { return Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
};

struct Font {
    double size = 17.0;
    bool bold = false;

    bool operator==(const Font&) const = default;
    static constexpr Font systemFont(double size) { return Font{size, false}; }
    static constexpr Font boldSystemFont(double size) { return Font{size, true}; }
};

enum class TextAlignment { Left, Center, Right };

enum class ContentMode {
    ScaleToFill,
    AspectFit,
    AspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where an image of `imageSize` is drawn inside `bounds` for `mode` (may overhang the
// bounds for AspectFill and the unscaled modes; the view's clipping decides what shows).
Rect contentRect(ContentMode mode, const Rect& bounds, Size imageSize);

} // namespace plat

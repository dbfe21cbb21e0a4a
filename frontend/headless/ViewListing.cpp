/*
 * Turns a view tree into text, one line per visible view. listVisibleViews lets walkVisibleViews
 * visit the views at the time `now`, and builds each line from the view's depth, its unqualified
 * class name, its rounded frame and what shown() reports. shown() tries the known view types in a
 * fixed order and the first match wins, so a view whose class derives from two of them is
 * described as the earlier one; quoted() and picture() format its texts and images.
 */
#include "frontend/headless/ViewListing.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace frontend {

namespace {

// The name comes from the view's dynamic type. __cxa_demangle returns a malloc'd buffer, which is
// why it is released with std::free. On failure the mangled name is used as it is. Everything up
// to the last "::" is dropped, so "plat::Label" becomes "Label".
std::string className(const plat::View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

// Escapes only double quotes, backslashes and line breaks; other characters pass through
// unchanged. For example, a"b becomes "a\"b" and a two-line text stays on one line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Returns nothing when there is no image. Otherwise it gives the bundle name, or the size when the
// image has no name; an unnamed 40 by 30 image gives " image=40x30".
std::string picture(const char* what, const plat::ImageRef& image) {
    if (!image) return "";
    std::string name = plat::nameOfNamedImage(image.get());
    if (name.empty()) name = std::to_string(image->width()) + "x" + std::to_string(image->height());
    return std::string(" ") + what + "=" + name;
}

std::string shown(const plat::View& view) {
    if (const auto* label = dynamic_cast<const plat::Label*>(&view)) return " " + quoted(label->text());
    if (const auto* button = dynamic_cast<const plat::Button*>(&view))
        return " " + quoted(button->currentTitle()) + picture("image", button->currentImage()) +
               picture("background", button->currentBackgroundImage());
    if (const auto* field = dynamic_cast<const plat::TextField*>(&view)) {
        const std::string text = field->displayText();
        // An empty field that has a placeholder lists the placeholder. An empty field without one
        // lists "".
        return text.empty() && !field->placeholder().empty() ? " placeholder " + quoted(field->placeholder())
                                                             : " " + quoted(text);
    }
    if (const auto* text = dynamic_cast<const plat::TextView*>(&view)) return " " + quoted(text->text());
    if (const auto* progress = dynamic_cast<const plat::ProgressView*>(&view)) {
        char value[32];
        // Two decimals, so a progress of 0.5 lists as " progress=0.50".
        std::snprintf(value, sizeof value, " progress=%.2f", double(progress->progress()));
        return value;
    }
    if (const auto* image = dynamic_cast<const plat::ImageView*>(&view))
        return picture("image", image->image());
    if (const auto* spinner = dynamic_cast<const plat::ActivityIndicatorView*>(&view)) {
        // Its colour, since what shows it is the colour behind it.
        const plat::Color ink = spinner->color();
        // Each channel, from 0 to 1, is scaled by 255 and rounded; 0.5 gives 128, written "80".
        char colour[48];
        std::snprintf(colour, sizeof colour, " color=#%02x%02x%02x", unsigned(std::lround(ink.r * 255)),
                      unsigned(std::lround(ink.g * 255)), unsigned(std::lround(ink.b * 255)));
        return (spinner->isAnimating() ? " spinning" : "") + std::string(colour);
    }
    // Other view types list only their class and frame.
    return "";
}

} // namespace

std::string listVisibleViews(const plat::View& root, double now) {
    std::string listing;
    plat::walkVisibleViews(
        root,
        [&](const plat::View& view, const plat::ViewDrawState& state) {
            const plat::Rect& f = state.frame;
            // Indented two blanks per level; a label at depth 2 reads "    Label 10 20 100 30
            // \"Hi\"".
            char frame[96];
            std::snprintf(frame, sizeof frame, " %ld %ld %ld %ld", std::lround(f.origin.x),
                          std::lround(f.origin.y), std::lround(f.size.width), std::lround(f.size.height));
            listing +=
                std::string(size_t(state.depth) * 2, ' ') + className(view) + frame + shown(view) + "\n";
        },
        now);
    return listing;
}

} // namespace frontend

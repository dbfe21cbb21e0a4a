/*
 * Keeps a button's looks for each control state (title, title colour, image, background image) in
 * a map keyed by state, plus one title font. Setters create the state's entry when absent and call
 * changed only when the value really differs. The per-state readers return an empty value for a
 * state never set, while the current accessors take the present state's value and fall back to the
 * normal state's.
 */
#include "platform/ui/Button.h"

namespace plat {

Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type) {
    // Rounded-rect buttons get a white background and distinct normal and highlighted title
    // colours. Every other type has only a white normal title.
    if (type == ButtonType::RoundedRect) {
        setBackgroundColor(Color::white());
        looks_[ControlState::Normal].titleColor = Color::rgba(0.196, 0.310, 0.522);
        looks_[ControlState::Highlighted].titleColor = Color::white();
    } else {
        looks_[ControlState::Normal].titleColor = Color::white();
    }
    // Disabled titles are grey at 0.8 alpha for every type.
    looks_[ControlState::Disabled].titleColor = Color::gray(0.5, 0.8);
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(type);
}

// Setting what a state already has changes nothing on screen, so it does not count as a
// change: screens that set their buttons on every step would otherwise be redrawn for nothing.
void Button::setTitle(const std::string& title, ControlState state) {
    // operator[] creates the state's looks when absent, so any setter also creates that state's
    // entry.
    Looks& looks = looks_[state];
    if (looks.title == title) return;
    looks.title = title;
    changed();
}

void Button::setTitleColor(const Color& color, ControlState state) {
    Looks& looks = looks_[state];
    if (looks.titleColor == color) return;
    looks.titleColor = color;
    changed();
}

void Button::setImage(ImageRef image, ControlState state) {
    Looks& looks = looks_[state];
    if (looks.image == image) return;
    looks.image = std::move(image);
    changed();
}

void Button::setBackgroundImage(ImageRef image, ControlState state) {
    Looks& looks = looks_[state];
    if (looks.backgroundImage == image) return;
    looks.backgroundImage = std::move(image);
    changed();
}

void Button::setTitleFont(const Font& font) {
    if (font == font_) return;
    font_ = font;
    changed();
}

const Button::Looks* Button::looksFor(ControlState state) const {
    const auto it = looks_.find(state);
    return it == looks_.end() ? nullptr : &it->second;
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    const Looks* looks = looksFor(state);
    return looks ? looks->title : std::nullopt;
}

ImageRef Button::imageForState(ControlState state) const {
    const Looks* looks = looksFor(state);
    return looks ? looks->image : nullptr;
}

ImageRef Button::backgroundImageForState(ControlState state) const {
    const Looks* looks = looksFor(state);
    return looks ? looks->backgroundImage : nullptr;
}

// The value for the present state when it has one, else the normal state's.
template <class Get> auto Button::current(Get get) const {
    if (const Looks* looks = looksFor(state()))
        if (auto value = get(*looks)) return value;
    const Looks* normal = looksFor(ControlState::Normal);
    // With no normal looks either, the result is a default-constructed value of the getter's type:
    // nullopt or a null image.
    return normal ? get(*normal) : decltype(get(*normal)){};
}

std::string Button::currentTitle() const {
    // A button with no title for either its state or the normal state shows an empty string.
    return current([](const Looks& l) { return l.title; }).value_or(std::string());
}

Color Button::currentTitleColor() const {
    return current([](const Looks& l) { return l.titleColor; }).value_or(Color::white());
}

ImageRef Button::currentImage() const {
    return current([](const Looks& l) { return l.image; });
}

ImageRef Button::currentBackgroundImage() const {
    return current([](const Looks& l) { return l.backgroundImage; });
}

} // namespace plat

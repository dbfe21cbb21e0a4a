#pragma once
// Buttons: controls with a title, an image and a background image for each control state.
//
// Gives: custom and rounded-rectangle buttons; per-state titles, title colours, images
// and background images, each falling back to the normal state's when a state has none;
// the title font; "current" accessors a renderer reads for the state the button is in.
// A renderer stretches the background image over the bounds and places the image by the
// view's content mode. Leaves out: title shadows, edge insets, attributed titles, the
// system's button artwork (a rounded-rectangle button gets a plain white background).
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plat {

enum class ButtonType { Custom, RoundedRect };

class Button : public Control {
  public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = Rect());
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
    void setImage(ImageRef image, ControlState state = ControlState::Normal);
    void setBackgroundImage(ImageRef image, ControlState state = ControlState::Normal);
    // The values set for exactly that state (no fallback).
    std::optional<std::string> titleForState(ControlState state) const;
    ImageRef imageForState(ControlState state) const;
    ImageRef backgroundImageForState(ControlState state) const;

    // For the state the button is in now, falling back to the normal state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    ImageRef currentImage() const;
    ImageRef currentBackgroundImage() const;

    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& font);

  private:
    struct Looks {
        std::optional<std::string> title;
        std::optional<Color> titleColor;
        ImageRef image;
        ImageRef backgroundImage;
    };
    const Looks* looksFor(ControlState state) const;
    template <class Get> auto current(Get get) const;

    ButtonType type_;
    Font font_ = Font::boldSystemFont(15.0);
    std::map<ControlState, Looks> looks_;
};

} // namespace plat

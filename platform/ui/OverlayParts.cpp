#include "platform/ui/OverlayParts.h"

#include "platform/ui/TextMeasure.h"

namespace plat::overlay {

std::shared_ptr<Button> makeButton(const std::string& title, ButtonRole role, const Rect& frame,
                                   std::function<void()> onTap) {
    auto button = std::make_shared<Button>(ButtonType::Custom, frame);
    switch (role) {
    case ButtonRole::Plain:
        button->setBackgroundColor(Color::rgba(0.30, 0.36, 0.55));
        break;
    case ButtonRole::Cancel:
        button->setBackgroundColor(Color::rgba(0.16, 0.18, 0.25));
        break;
    case ButtonRole::Destructive:
        button->setBackgroundColor(Color::rgba(0.75, 0.12, 0.12));
        break;
    }
    button->setTitle(title);
    button->setTitleColor(Color::white());
    button->setTitleColor(Color::gray(0.8), ControlState::Highlighted);
    button->setTitleFont(Font::boldSystemFont(17.0));
    button->addAction(ControlEvent::TouchUpInside, std::move(onTap));
    return button;
}

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, double width) {
    auto label = std::make_shared<Label>(Rect(0, 0, width, wrappedTextHeight(text, font, width)));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

} // namespace plat::overlay

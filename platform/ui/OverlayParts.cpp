#include "platform/ui/OverlayParts.h"

#include <cmath>
#include <string_view>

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
    auto label = std::make_shared<Label>(Rect(0, 0, width, estimatedTextHeight(text, font, width)));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

double estimatedTextHeight(const std::string& text, const Font& font, double width) {
    const double glyphWidth = font.size * (font.bold ? 0.58 : 0.52);
    const double lineHeight = std::ceil(font.size * 1.25);
    const size_t perLine = size_t(std::max(1.0, std::floor(width / glyphWidth)));
    auto characters = [](std::string_view part) {
        size_t count = 0;
        for (char c : part)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
        return count;
    };
    // Wrapped as the renderer wraps, at blanks, a word longer than a line broken within it
    // (counting characters, not pixels): a long word or name at a line's end costs a line.
    size_t lines = 0;
    std::string_view rest = text;
    for (;;) {
        const size_t newline = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, newline);
        size_t used = 0; // characters on the current line
        ++lines;
        for (size_t start = 0; start <= paragraph.size();) {
            size_t end = paragraph.find(' ', start);
            if (end == std::string_view::npos) end = paragraph.size();
            size_t word = characters(paragraph.substr(start, end - start));
            start = end + 1;
            if (used > 0 && used + 1 + word <= perLine) {
                used += 1 + word;
                continue;
            }
            if (used > 0) ++lines;
            for (; word > perLine; word -= perLine)
                ++lines;
            used = word;
        }
        if (newline == std::string_view::npos) break;
        rest = rest.substr(newline + 1);
    }
    return double(lines) * lineHeight;
}

} // namespace plat::overlay

// The model revision counts what a renderer has to draw again: setting a view to what it
// already shows is no change, so a screen that sets its controls on every step of its loop
// does not make the window redraw a still scene.
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace plat;

namespace {

struct Setter {
    std::string name;
    std::function<void()> set; // sets one look; the second call sets the same again
};

TEST(ModelRevision, SettingWhatAViewAlreadyShowsIsNoChange) {
    auto button = std::make_shared<Button>(ButtonType::Custom);
    auto label = std::make_shared<Label>();
    auto field = std::make_shared<TextField>();
    auto text = std::make_shared<TextView>();
    const ImageRef picture = std::make_shared<Image>(4, 4);
    const std::vector<Setter> setters = {
        {"button title", [&] { button->setTitle("Record"); }},
        {"button title of a state", [&] { button->setTitle("Stop", ControlState::Highlighted); }},
        {"button title colour", [&] { button->setTitleColor(Color::red()); }},
        {"button image", [&] { button->setImage(picture); }},
        {"button background image", [&] { button->setBackgroundImage(picture); }},
        {"button font", [&] { button->setTitleFont(Font::systemFont(9)); }},
        {"label text", [&] { label->setText("Hello"); }},
        {"label font", [&] { label->setFont(Font::boldSystemFont(12)); }},
        {"label colour", [&] { label->setTextColor(Color::white()); }},
        {"label alignment", [&] { label->setTextAlignment(TextAlignment::Center); }},
        {"label lines", [&] { label->setNumberOfLines(3); }},
        {"field placeholder", [&] { field->setPlaceholder("Name"); }},
        {"field secure entry", [&] { field->setSecureTextEntry(true); }},
        {"field border", [&] { field->setBorderStyle(TextBorderStyle::RoundedRect); }},
        {"text view text", [&] { text->setText("Many words"); }},
        {"text view offset",
         [&] {
             text->setContentOffset(Point{0, 0});
         }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        const uint64_t before = View::modelRevision();
        setter.set();
        const uint64_t once = View::modelRevision();
        setter.set();
        EXPECT_EQ(View::modelRevision(), once) << "the same again";
        if (setter.name != "text view offset") {
            EXPECT_GT(once, before) << "the first time is a change";
        }
    }
}

} // namespace

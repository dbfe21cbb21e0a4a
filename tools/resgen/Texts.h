#pragma once
// The about texts: "AboutBacteria.txt" (plain, for the tablet's older about screen)
// and "about.html" (the about page, with a character's portrait, "aboutCharacter.png").
#include <string>

namespace resgen {

std::string aboutText();
std::string aboutPage();

} // namespace resgen

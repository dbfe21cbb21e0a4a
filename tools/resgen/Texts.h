#pragma once
// The about texts: "AboutBacteria.txt" (plain, for the tablet's older about screen)
// and "about.html" (the about page, which needs no pictures of its own).
#include <string>

namespace resgen {

std::string aboutText();
std::string aboutPage();

} // namespace resgen

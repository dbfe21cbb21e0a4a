#pragma once
// Real web pages, gathered from the documentation installed on this machine by Debian
// packages (bench/real-pages/gather: several generators, each page with its local style
// sheets inline, 20 to 300 KB): other projects' documents, gathered when used, never kept.
#include <cstddef>
#include <string>
#include <vector>

namespace testweb {

struct RealPage {
    std::string name;      // the page's file in the folder
    std::string generator; // the tool that made it
    std::string package;   // the Debian package that installed it
    std::string source;    // where it was installed
    std::string html;
};

// Gathers at most `perSource` pages of each source into `folder` (emptied of earlier pages
// first) and reads them; `installOptional` first installs the packages of the optional
// generators. What the gathering says goes to the standard error. No page if it failed.
std::vector<RealPage> gatherRealPages(const std::string& folder, int perSource, bool installOptional = false);

} // namespace testweb

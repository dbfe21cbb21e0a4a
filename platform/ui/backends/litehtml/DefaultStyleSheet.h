#pragma once

namespace plat::litehtml_pages {

// The default style sheet of every page (what a browser's user-agent style sheet does).
extern const char* const kDefaultStyleSheet;

} // namespace plat::litehtml_pages

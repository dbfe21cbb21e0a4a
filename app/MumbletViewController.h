// The main screen's view controller.
#pragma once

#include <optional>
#include <string>

class MumbletViewController {
  public:
    // `relative` (folders allowed) inside the documents folder. Creates and checks nothing.
    static std::string documentsPath(const std::string& relative);
    // `resource` inside the application bundle. Checks nothing.
    static std::string bundlePath(const std::string& resource);
    // The bundle's AboutBacteria.txt as UTF-8 text; nothing when it is missing, unreadable
    // or not valid UTF-8.
    static std::optional<std::string> getAboutText();
    // True with the tablet layout.
    static bool isTablet();
};

#pragma once
// The jibberloo program's options. Parsing never prints: the caller shows the help
// or the error (the user's words in it quoted, QuotedText.h), before anything else
// happens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

// The longest run the program is asked for, and the latest time a script may name: a day.
constexpr double kLongestRunSeconds = 24 * 60 * 60;

struct Options {
    bool headless = false;
    bool tablet = false;
    bool verbose = false;
    bool help = false;
    std::string micFile;     // headless microphone (a sound file)
    std::string speakerFile; // headless speaker (a WAV file written as the program plays)
    std::string framesDir;   // headless: a PNG of the screen every 0.1 s of virtual time
    std::string scriptFile;  // headless: timed touches, tilts and application events
    std::string viewsFile;   // headless: what the screen shows, as text, every 0.1 s it changed
    std::optional<double> untilSeconds;
    std::optional<uint64_t> seed; // a seeded random source instead of the system's
    std::string documentsDir;
    std::string bundleDir;
};

struct ParseResult {
    Options options;
    std::string error; // empty on success
};

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string helpText(const std::string& programName);

} // namespace frontend

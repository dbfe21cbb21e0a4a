#include "frontend/CommandLine.h"

#include "frontend/QuotedText.h"
#include "frontend/desktop/DesktopKeys.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace frontend {

namespace {

struct OptionSpec {
    const char* name;
    const char* valueName; // nullptr for a switch
    const char* help;
};

const OptionSpec kOptions[] = {
    {"--headless", nullptr, "run without a window or sound card, on virtual time"},
    {"--mic", "FILE",
     "a sound file to use as the microphone (in the window: played in real time instead of the real one; "
     "headless: without one, no microphone)"},
    {"--speaker", "FILE", "headless: a WAV file to write everything played"},
    {"--frames", "DIR", "headless: write a PNG of the screen every 0.1 s"},
    {"--script", "FILE", "headless: a JSON list of timed touches, tilts and application events"},
    {"--views", "FILE",
     "headless: list the views on show, their texts and pictures, every 0.1 s they change"},
    {"--until", "SECONDS", "end the run after this many seconds (of virtual time when headless)"},
    {"--seed", "NUMBER", "make the same random choices (places, animations) in every run with this seed"},
    {"--tablet", nullptr, "use the 768x1024 tablet layout (default: 320x480 phone)"},
    {"--documents", "DIR", "the Documents folder (default: $XDG_DATA_HOME/jibberloo/Documents)"},
    {"--bundle", "DIR", "the resource bundle folder (default: bundle/ beside the program)"},
    {"--verbose", nullptr, "keep standard output and error (they are discarded otherwise)"},
    {"--help", nullptr, "show this help and exit"},
};

const OptionSpec* findOption(const std::string& name) {
    for (const auto& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

bool parseSeed(const std::string& text, uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return false;
    out = value;
    return true;
}

bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0) return false;
    out = value;
    return true;
}

} // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    const std::map<std::string, std::function<void()>> switches = {
        {"--headless", [&] { o.headless = true; }},
        {"--tablet", [&] { o.tablet = true; }},
        {"--verbose", [&] { o.verbose = true; }},
        {"--help", [&] { o.help = true; }},
    };
    const std::map<std::string, std::string*> values = {
        {"--mic", &o.micFile},       {"--speaker", &o.speakerFile},    {"--frames", &o.framesDir},
        {"--script", &o.scriptFile}, {"--documents", &o.documentsDir}, {"--bundle", &o.bundleDir},
        {"--views", &o.viewsFile},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionSpec* spec = findOption(name);
        if (!spec) {
            result.error = "unknown option " + quotedText(args[i]);
            return result;
        }
        if (!spec->valueName) {
            if (inlineValue) {
                result.error = "option '" + name + "' takes no value";
                return result;
            }
            switches.at(name)();
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            result.error = "option '" + name + "' needs a value (" + spec->valueName + ")";
            return result;
        }
        if (value.empty()) {
            result.error = "option '" + name + "' needs a value (" + spec->valueName + ")";
            return result;
        }
        if (name == "--until") {
            double seconds = 0;
            if (!parseSeconds(value, seconds)) {
                result.error = "option '--until' needs a number of seconds, not " + quotedText(value);
                return result;
            }
            if (seconds > kLongestRunSeconds) {
                result.error = "option '--until' allows at most " + std::to_string(int(kLongestRunSeconds)) +
                               " seconds (a day), not " + quotedText(value);
                return result;
            }
            o.untilSeconds = seconds;
        } else if (name == "--seed") {
            uint64_t seed = 0;
            if (!parseSeed(value, seed)) {
                result.error = "option '--seed' needs a whole number, not " + quotedText(value);
                return result;
            }
            o.seed = seed;
        } else {
            *values.at(name) = value;
        }
    }
    return result;
}

std::string helpText(const std::string& programName) {
    std::string text =
        "Usage: " + quotedText(programName) +
        " [options]\n\n"
        "Jibberloo: a population of bacteria that listen to you and repeat you as a chorus.\n\n"
        "Options:\n";
    for (const auto& o : kOptions) {
        std::string left = std::string("  ") + o.name + (o.valueName ? std::string(" ") + o.valueName : "");
        if (left.size() < 22)
            left.resize(22, ' ');
        else
            left += "  ";
        text += left + o.help + "\n";
    }
    return text + "\n" + windowKeysHelp() + "\nThe event script format is described in README.md.\n";
}

} // namespace frontend

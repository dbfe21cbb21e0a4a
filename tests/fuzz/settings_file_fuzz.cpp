// The settings file as the program reads it: any bytes give values or none, never a crash;
// what is wrong with the file is said in one of its few sentences, which never quote it;
// and every string the file holds at a key is what the key gives back.
#include "platform/foundation/JSON.h"
#include "platform/foundation/Settings.h"
#include "tests/fuzz/ScratchFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The sentence without the file's name and the common ending is one of those the reader
// writes; anything else could be a piece of the file.
void checkProblem(const plat::Settings& settings) {
    const std::string problem = settings.problem();
    if (problem.empty()) return;
    const std::string start = "The settings file \"" + settings.path() + "\"";
    const std::string end = "; none of its settings are used.";
    if (problem.rfind(start, 0) != 0 || !endsWith(problem, end)) std::abort();
    const std::string middle = problem.substr(start.size(), problem.size() - start.size() - end.size());
    if (middle == " does not hold one JSON object ({ ... })" || middle == " is larger than 1 MB") return;
    const std::string prefix = " is not valid JSON at line ";
    if (middle.rfind(prefix, 0) != 0) std::abort();
    for (size_t i = prefix.size(); i < middle.size(); ++i) {
        const char c = middle[i];
        if (!(c >= '0' && c <= '9') && middle.compare(i, 9, ", column ") != 0) std::abort();
        if (c == ',') i += 8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzsupport::scratchPath("-settings.json");
    if (!fuzzsupport::writeScratch(path, data, size)) return 0;
    plat::Settings settings(path);
    checkProblem(settings);
    size_t depth = 0; // of arrays and objects inside each other
    const auto root = nlohmann::json::parse(
        data, data + size,
        [&](int level, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if (event == nlohmann::json::parse_event_t::object_start ||
                event == nlohmann::json::parse_event_t::array_start)
                depth = std::max(depth, size_t(level) + 1);
            return true;
        },
        /*allow_exceptions=*/false);
    // Within the cap, the file is used exactly when it holds one JSON object, nested no
    // deeper than the platform's JSON reader goes.
    const bool usable = root.is_object() && depth <= plat::kJSONMaxDepth;
    if (size <= plat::Settings::kLargestFile && settings.problem().empty() != usable) std::abort();
    if (!settings.problem().empty() || !usable) return 0;
    // A top-level name gives its own value; a nested one its dotted path, unless a
    // top-level name spells that path.
    for (const auto& [key, value] : root.items()) {
        if (value.is_string() && settings.string(key) != value.get<std::string>()) std::abort();
        if (!value.is_object()) continue;
        for (const auto& [inner, innerValue] : value.items()) {
            const std::string dotted = key + "." + inner;
            const bool oneDot = key.find('.') == std::string::npos && inner.find('.') == std::string::npos;
            if (root.contains(dotted) || !oneDot) continue;
            if (innerValue.is_string() && settings.string(dotted) != innerValue.get<std::string>())
                std::abort();
        }
    }
    (void)settings.string("mail.smtp_url");
    (void)settings.whereToAdd(2);
    return 0;
}

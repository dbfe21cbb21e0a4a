#include "platform/foundation/Locale.h"

#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <cstdlib>

namespace plat {

namespace {

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string languageCodeForLocale(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    const std::string_view modifier =
        name.find('@') == std::string_view::npos ? std::string_view() : name.substr(name.find('@') + 1);
    name = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = name.find('_');
    const std::string language = lowercase(name.substr(0, underscore));
    const std::string territory =
        underscore == std::string_view::npos ? std::string() : lowercase(name.substr(underscore + 1));
    if (language.empty() || language == "c" || language == "posix") return "en";
    if (language == "zh") {
        const bool traditional =
            territory == "tw" || territory == "hk" || territory == "mo" || modifier == "traditional";
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    if (language == "pt" && territory == "pt") return "pt-PT";
    if (language == "en" && territory == "gb") return "en-GB";
    return language;
}

std::string desktopLanguageCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return languageCodeForLocale(value);
    return "en";
}

PropertyValue::Array preferredLanguages(UserDefaults& defaults) {
    if (auto stored = defaults.objectForKey(kAppleLanguagesKey); stored && stored->isArray())
        return stored->asArray();
    PropertyValue::Array languages{PropertyValue(desktopLanguageCode())};
    defaults.setObject(PropertyValue(languages), kAppleLanguagesKey);
    return languages;
}

} // namespace plat

/*
 * Reads the first preferred language from the user defaults and answers "en" unless it is a string
 * of 1 to 16 letters, digits and '-'. The locale and the Turkish check both come from that same
 * answer.
 */
#include "online/net/LocalizationLib.h"

#include "platform/foundation/UserDefaults.h"

std::string LocalizationLib::getUserLanguageSetting() {
    return getUserLanguageSetting(plat::UserDefaults::standard());
}

std::string LocalizationLib::getUserLanguageSetting(plat::UserDefaults& defaults) {
    const plat::PropertyValue::Array languages = plat::preferredLanguages(defaults);
    if (languages.empty() || !languages.front().isString() ||
        !isSafeLanguageCode(languages.front().asString()))
        return "en";
    return languages.front().asString();
}

plat::Locale LocalizationLib::getUserLocale() {
    return plat::Locale(getUserLanguageSetting());
}

bool LocalizationLib::isTurkishLanguageSet() {
    return getUserLanguageSetting() == "tr";
}

bool LocalizationLib::isSafeLanguageCode(std::string_view code) {
    // "zh-Hans-CN" (10 characters) passes, but a 17-character code is refused before any character
    // is looked at, and so is "en_US" at its underscore.
    if (code.empty() || code.size() > 16) return false;
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// The user's language, for the news files and the news URL.
#pragma once

#include "platform/foundation/Locale.h"

#include <string>
#include <string_view>

namespace plat {
class UserDefaults;
}

class LocalizationLib {
  public:
    LocalizationLib() = delete;

    // The first of the user's preferred languages ("AppleLanguages"), such as "en", "de" or
    // "zh-Hans". The code goes into file names and URLs, so only a code of 1 to 16
    // letters, digits and '-' is answered; anything else (or no language) gives "en".
    static std::string getUserLanguageSetting();
    static std::string getUserLanguageSetting(plat::UserDefaults& defaults);
    static plat::Locale getUserLocale();
    static bool isTurkishLanguageSet();

    static bool isSafeLanguageCode(std::string_view code);
};

#pragma once
// The user's language: the phone's "AppleLanguages" user default and its locales.
//
// Gives: the preferred languages kept in the user defaults under "AppleLanguages" (an
// array of language codes, the first the most preferred), filled the first time they
// are missing with the language of the desktop's locale: LC_ALL, else LC_MESSAGES, else
// LANG, as the C library chooses them ("de_DE.UTF-8" -> "de"; Chinese by script:
// "zh_TW", "zh_HK", "zh_MO" and "@traditional" -> "zh-Hant", other Chinese -> "zh-Hans";
// "pt_PT" -> "pt-PT", "en_GB" -> "en-GB"; "C", "POSIX" or nothing -> "en"). The values
// stored are not checked: whoever puts a code into a file name or URL checks it.
// Leaves out: the GNU LANGUAGE list, regional formats (numbers, dates, calendars),
// changing the language while running.
#include "platform/foundation/PropertyValue.h"

#include <string>
#include <string_view>

namespace plat {

class UserDefaults;

inline constexpr char kAppleLanguagesKey[] = "AppleLanguages";

// The language code for a POSIX locale name.
std::string languageCodeForLocale(std::string_view posixLocale);
// The language code of the desktop's locale (see above).
std::string desktopLanguageCode();

// "AppleLanguages" from `defaults`, first filled from the desktop's locale when the key
// is missing or is not an array.
PropertyValue::Array preferredLanguages(UserDefaults& defaults);

// A locale named by a language code ("de", "zh-Hans").
class Locale {
  public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}
    const std::string& localeIdentifier() const { return identifier_; }
    // The part before the first '-' or '_'.
    std::string languageCode() const { return identifier_.substr(0, identifier_.find_first_of("-_")); }

  private:
    std::string identifier_;
};

} // namespace plat

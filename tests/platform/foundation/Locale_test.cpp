/*
 * Checks how a desktop locale string becomes a language code, and that the preferred-language list
 * is stored in UserDefaults on the first run and read back from there on later runs. Later runs
 * ignore any locale change in the environment.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Locale, LanguageCodeOfADesktopLocale) {
    // Encoding and @modifier suffixes are dropped. Chinese gets a script chosen by region or
    // modifier. Portuguese and English keep a region only for pt_PT and en_GB. C, POSIX and an
    // empty string fall back to en.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"},
        {"fr_CA", "fr"},
        {"tr_TR.ISO-8859-9", "tr"},
        {"sr_RS@latin", "sr"},
        {"zh_CN.UTF-8", "zh-Hans"},
        {"zh_TW.UTF-8", "zh-Hant"},
        {"zh_HK", "zh-Hant"},
        {"zh_SG", "zh-Hans"},
        {"zh@traditional", "zh-Hant"},
        {"pt_BR.UTF-8", "pt"},
        {"pt_PT.UTF-8", "pt-PT"},
        {"en_GB.UTF-8", "en-GB"},
        {"en_US.UTF-8", "en"},
        {"C", "en"},
        {"C.UTF-8", "en"},
        {"POSIX", "en"},
        {"", "en"},
    };
    for (const auto& [locale, code] : cases)
        EXPECT_EQ(plat::languageCodeForLocale(locale), code) << locale;
}

TEST(Locale, PreferredLanguagesAreFilledOnceFromTheDesktopLocale) {
    const std::string file = testenv::makeScratchDir("defaults") + "/UserDefaults.plist";
    testenv::ScopedEnv lang("LANG", "de_AT.UTF-8");
    testenv::ScopedEnv messages("LC_MESSAGES", "tr_TR.UTF-8"); // wins over LANG
    // LC_ALL is held in an optional so it can be unset now and set to another value later. Each
    // ScopedEnv restores the variable when it is destroyed.
    std::optional<testenv::ScopedEnv> all;
    all.emplace("LC_ALL", std::nullopt);
    {
        plat::UserDefaults defaults(file);
        EXPECT_EQ(plat::preferredLanguages(defaults), plat::PropertyValue::Array{"tr"});
    }
    all.reset();
    all.emplace("LC_ALL", "fr_FR.UTF-8");
    plat::UserDefaults nextRun(file);
    EXPECT_EQ(plat::preferredLanguages(nextRun), plat::PropertyValue::Array{"tr"}); // kept, not read again
    // desktopLanguageCode reads the current environment, so the LC_ALL set above now wins over
    // LC_MESSAGES.
    EXPECT_EQ(plat::desktopLanguageCode(), "fr");
}

} // namespace

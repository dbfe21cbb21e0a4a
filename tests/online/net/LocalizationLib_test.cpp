/*
 * Checks which language code getUserLanguageSetting takes from the user defaults' language list.
 * The first entry is taken only when it is a plain code of letters, digits and hyphens, at most
 * sixteen characters long. Anything else falls back to "en". When no list is stored, the language
 * comes from the LC_ALL locale and is written back as the list.
 */
#include "online/net/LocalizationLib.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using plat::PropertyValue;

// The code names files and goes into URLs: only plain codes pass.
TEST(LocalizationLib, AnswersOnlyPlainLanguageCodes) {
    // Each test keeps its defaults in a file under a scratch directory.
    plat::UserDefaults defaults(testenv::makeScratchDir("defaults") + "/UserDefaults.plist");
    const std::pair<PropertyValue, const char*> cases[] = {
        {PropertyValue::Array{"de", "en"}, "de"},
        {PropertyValue::Array{"zh-Hans"}, "zh-Hans"},
        {PropertyValue::Array{"es-419"}, "es-419"},
        {PropertyValue::Array{"abcdefghijklmnop"}, "abcdefghijklmnop"},
        {PropertyValue::Array{"abcdefghijklmnopq"}, "en"},
        {PropertyValue::Array{"../../Documents/x"}, "en"},
        {PropertyValue::Array{"de/../x"}, "en"},
        {PropertyValue::Array{"de?x=1&y"}, "en"},
        {PropertyValue::Array{"sr_Latn"}, "en"},
        {PropertyValue::Array{"de "}, "en"},
        {PropertyValue::Array{""}, "en"},
        {PropertyValue::Array{"d\xC3\xA9"}, "en"},
        {PropertyValue::Array{int64_t{7}, "de"}, "en"},
        {PropertyValue::Array{}, "en"},
    };
    // The list is overwritten each round, so no case sees an earlier one's value. The failure
    // message names the first entry, or "(none)" when that entry is not a string.
    for (const auto& [languages, expected] : cases) {
        ASSERT_TRUE(defaults.setObject(languages, plat::kAppleLanguagesKey));
        EXPECT_EQ(LocalizationLib::getUserLanguageSetting(defaults), expected)
            << (languages.asArray().empty() || !languages.asArray()[0].isString()
                    ? "(none)"
                    : languages.asArray()[0].asString());
    }
}

TEST(LocalizationLib, FirstStartTakesTheDesktopLanguage) {
    plat::UserDefaults defaults(testenv::makeScratchDir("defaults") + "/UserDefaults.plist");
    testenv::ScopedEnv all("LC_ALL", "tr_TR.UTF-8");
    EXPECT_EQ(LocalizationLib::getUserLanguageSetting(defaults), "tr");
    EXPECT_EQ(defaults.objectForKey(plat::kAppleLanguagesKey), PropertyValue(PropertyValue::Array{"tr"}));
}

} // namespace

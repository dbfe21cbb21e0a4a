/*
 * Checks the Paths helpers. checkedJoin refuses any name that is not one plain component, and
 * appendPathComponent joins without checking anything. The Documents folder is chosen from an
 * explicit setting first, then an environment variable, then XDG_DATA_HOME, then HOME. The
 * defaults file sits beside that folder, and the folder is only made on request.
 */
#include "platform/foundation/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using plat::Paths;

namespace {

using testenv::ScopedEnv;

TEST(Paths, CheckedJoinRefusesNamesThatLeaveTheFolder) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // "..hidden" is kept because only the exact names "." and ".." are refused. Empty names,
    // absolute paths, either kind of slash and an embedded NUL are all refused.
    const Case cases[] = {
        {"take1.wav", "/data/Documents/take1.wav"},
        {"my recording.caf", "/data/Documents/my recording.caf"},
        {"bactérie 🦠.wav", "/data/Documents/bactérie 🦠.wav"},
        {"..hidden", "/data/Documents/..hidden"},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"a/b", std::nullopt},
        {"a\\b", std::nullopt},
        {std::string("x\0y", 3), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::checkedJoin("/data/Documents", c.name), c.expected) << c.name;
}

TEST(Paths, AppendPathComponentIsAPlainJoin) {
    struct Case {
        std::string base, relative, expected;
    };
    // Repeated and trailing slashes collapse, and an empty side yields the other side. ".." is
    // kept as it is, so only checkedJoin guards against leaving the folder.
    const Case cases[] = {
        {"/data/Documents", "AR/AR_Audio.wav", "/data/Documents/AR/AR_Audio.wav"},
        {"/data/Documents/", "/AR//AR_Audio.wav/", "/data/Documents/AR/AR_Audio.wav"},
        {"/", "x", "/x"},
        {"", "x/y", "x/y"},
        {"/data", "", "/data"},
        {"/data", "../up", "/data/../up"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::appendPathComponent(c.base, c.relative), c.expected);
}

TEST(Paths, DocumentsFolderPrefersTheSetterThenTheEnvironmentThenXdg) {
    std::string home = testenv::makeScratchDir("home");
    ScopedEnv data("XDG_DATA_HOME", home + "/share");
    ScopedEnv documents("JIBBERLOO_DOCUMENTS", std::nullopt);
    std::string previous = Paths::documentsDirectory();
    // An empty value clears the explicit setting so that the environment decides.
    Paths::setDocumentsDirectory("");

    EXPECT_EQ(Paths::documentsDirectory(), home + "/share/jibberloo/Documents");
    EXPECT_EQ(Paths::userDefaultsFile(), home + "/share/jibberloo/UserDefaults.plist");
    {
        // A relative XDG_DATA_HOME is ignored and HOME/.local/share is used instead.
        ScopedEnv relative("XDG_DATA_HOME", "not/absolute");
        ScopedEnv homeDir("HOME", home);
        EXPECT_EQ(Paths::documentsDirectory(), home + "/.local/share/jibberloo/Documents");
    }
    {
        ScopedEnv fromEnvironment("JIBBERLOO_DOCUMENTS", home + "/env/");
        // The trailing slash of the environment value is dropped.
        EXPECT_EQ(Paths::documentsDirectory(), home + "/env");
        Paths::setDocumentsDirectory(home + "/option/Docs");
        EXPECT_EQ(Paths::documentsDirectory(), home + "/option/Docs");
        // The defaults file goes in the parent of the Documents folder, here /option, as it went
        // in share/jibberloo before.
        EXPECT_EQ(Paths::userDefaultsFile(), home + "/option/UserDefaults.plist");
    }
    // Choosing a folder creates nothing. Only ensureDocumentsDirectory makes it, parents included.
    EXPECT_FALSE(std::filesystem::exists(home + "/option"));
    EXPECT_TRUE(Paths::ensureDocumentsDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(home + "/option/Docs"));

    // Puts the process-wide setting back so later tests see the earlier folder.
    Paths::setDocumentsDirectory(previous);
}

} // namespace

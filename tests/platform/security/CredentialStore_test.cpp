#include "platform/security/CredentialStore.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/SilentBus.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testenv::ScopedEnv;

TEST(CredentialStore, MemoryKeepsOneSecretPerServiceAndAccountUntilDeleted) {
    auto store = plat::CredentialStore::makeMemory();
    EXPECT_EQ(store->backend(), plat::CredentialStore::Backend::Memory);
    EXPECT_FALSE(store->persists()) << "kept for the run only";
    EXPECT_TRUE(plat::CredentialStore::makeMemory(plat::CredentialStore::Lifetime::Lasting)->persists())
        << "a stand-in for the keyring";
    EXPECT_EQ(store->get("video", "ann"), std::nullopt);

    EXPECT_TRUE(store->set("video", "ann", "first"));
    EXPECT_TRUE(store->set("video", "bob", "other account"));
    EXPECT_TRUE(store->set("social", "ann", "other service"));
    EXPECT_TRUE(store->set("video", "ann", "replaced"));
    EXPECT_EQ(store->get("video", "ann"), "replaced");
    EXPECT_EQ(store->get("video", "bob"), "other account");
    EXPECT_EQ(store->get("social", "ann"), "other service");
    // Service and account are not joined into one key.
    EXPECT_EQ(store->get("videoa", "nn"), std::nullopt);

    EXPECT_TRUE(store->remove("video", "ann"));
    EXPECT_EQ(store->get("video", "ann"), std::nullopt);
    EXPECT_EQ(store->get("social", "ann"), "other service");
    EXPECT_TRUE(store->remove("video", "ann")); // nothing left to delete is no failure
    EXPECT_TRUE(store->set("video", "ann", std::string("with\0nul", 8)));
    EXPECT_EQ(store->get("video", "ann"), std::string("with\0nul", 8));
}

// No bus at all, as in CI: the answer is at once, and the shared store is in memory and
// writes nothing under the user's folders.
TEST(CredentialStore, WithoutASessionBusTheSharedStoreIsMemoryAndWritesNoFile) {
    const std::string home = testenv::makeScratchDir("home");
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", home);
    ScopedEnv homeVar("HOME", home);
    ScopedEnv data("XDG_DATA_HOME", home + "/data");
    ScopedEnv config("XDG_CONFIG_HOME", home + "/config");
    ScopedEnv choice("JIBBERLOO_CREDENTIAL_STORE", std::nullopt);

    std::string reason;
    EXPECT_FALSE(plat::CredentialStore::secretServiceAnswers(60, &reason));
    EXPECT_EQ(reason, "no D-Bus session bus");

    plat::CredentialStore& shared = plat::CredentialStore::shared();
    ASSERT_EQ(shared.backend(), plat::CredentialStore::Backend::Memory);
    EXPECT_FALSE(shared.persists());
    ASSERT_TRUE(shared.set("FBSessionKey", "user", "s3cr3t-key"));
    EXPECT_EQ(shared.get("FBSessionKey", "user"), "s3cr3t-key");
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_TRUE(shared.remove("FBSessionKey", "user"));
}

TEST(CredentialStore, AnAutolaunchOrDeadBusAddressFailsWithoutWaiting) {
    const std::string dir = testenv::makeScratchDir("bus");
    const std::pair<std::string, const char*> cases[] = {
        {"autolaunch:", "the session bus address would autolaunch a bus"},
        {"unix:path=" + dir + "/missing", "the session bus cannot be reached"},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", value);
        std::string reason;
        EXPECT_FALSE(plat::CredentialStore::secretServiceAnswers(60, &reason));
        EXPECT_EQ(reason, expected) << value;
    }
}

// A peer that takes the connection and never says a word: the probe gives up instead of
// holding its caller.
TEST(CredentialStore, ABusThatNeverAnswersCountsAsNone) {
    testenv::SilentBus bus(testenv::makeScratchDir("bus"));
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    std::string reason;
    EXPECT_FALSE(plat::CredentialStore::secretServiceAnswers(0.5, &reason));
    EXPECT_EQ(reason, "the session bus did not answer in time");
}

// The program starts the probe for the shared store in the background; the store's first
// use takes that probe's answer instead of asking again, so a bus that does not answer is
// waited for once in a run, from the start.
TEST(CredentialStore, TheSharedStoreIsProbedOnceInARun) {
    testenv::SilentBus bus(testenv::makeScratchDir("bus"));
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ScopedEnv choice("JIBBERLOO_CREDENTIAL_STORE", std::nullopt);
    plat::CredentialStore::probeInBackground();
    plat::CredentialStore::probeInBackground();
    EXPECT_EQ(plat::CredentialStore::shared().backend(), plat::CredentialStore::Backend::Memory);
    EXPECT_EQ(plat::CredentialStore::shared().backend(), plat::CredentialStore::Backend::Memory);
    EXPECT_EQ(bus.connections(), 1);
}

// Memory chosen for the run: no bus is asked at all.
TEST(CredentialStore, AChosenMemoryStoreAsksNoBus) {
    testenv::SilentBus bus(testenv::makeScratchDir("bus"));
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ScopedEnv choice("JIBBERLOO_CREDENTIAL_STORE", "memory");
    plat::CredentialStore::probeInBackground();
    EXPECT_EQ(plat::CredentialStore::shared().backend(), plat::CredentialStore::Backend::Memory);
    EXPECT_EQ(bus.connections(), 0);
}

// A real session bus with no Secret Service on it.
TEST(CredentialStore, ABusWithoutASecretServiceIsNoStore) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    const std::string dir = testenv::makeScratchDir("bus");
    const std::string socket = dir + "/bus";
    const std::string config = dir + "/session.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(
        file,
        "<busconfig><type>session</type><listen>unix:path=%s</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
        socket.c_str());
    std::fclose(file);
    const pid_t bus = ::fork();
    ASSERT_GE(bus, 0);
    if (bus == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the test, however the test ends
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile",
                ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    while (!std::filesystem::exists(socket) && ::waitpid(bus, nullptr, WNOHANG) == 0)
        ::usleep(10000);

    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    std::string reason;
    EXPECT_FALSE(plat::CredentialStore::secretServiceAnswers(60, &reason));
    EXPECT_EQ(reason, "no Secret Service on the session bus");
    ::kill(bus, SIGTERM);
    ::waitpid(bus, nullptr, 0);
}

} // namespace

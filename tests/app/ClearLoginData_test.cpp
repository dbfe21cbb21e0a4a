// The launch's request to forget every sharing login ("clear_login_data") stays until
// every login is really gone, so a credential store that refuses a removal is tried
// again at the next launch.
#include "app/MumbletAppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/CredentialStore.h"
#include "sharing/VideoSite/UserCredentials.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace {

// Keeps entries in memory; removals fail while `refuse` is set.
class StubbornStore : public plat::CredentialStoreBackend {
  public:
    // Removals fail from the start, so the first reset leaves the login in place.
    bool refuse = true;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override {
        entries[{service, account}] = secret;
        return true;
    }
    std::optional<std::string> get(const std::string& service, const std::string& account) override {
        auto it = entries.find({service, account});
        return it == entries.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // A refused removal returns false and keeps the entry.
    bool remove(const std::string& service, const std::string& account) override {
        if (refuse) return false;
        entries.erase({service, account});
        return true;
    }
    // Entries are keyed by service and account together.
    std::map<std::pair<std::string, std::string>, std::string> entries;
};

TEST(ClearLoginData, TheRequestStaysUntilEveryLoginIsForgotten) {
    testenv::ProgramState state;
    auto backend = std::make_unique<StubbornStore>();
    // A reference is kept before the store takes ownership, so the test can lift the refusal
    // later.
    StubbornStore& stubborn = *backend;
    plat::CredentialStore store(plat::CredentialStore::Backend::Memory, std::move(backend));
    plat::CredentialStore::installShared(&store);

    UserCredentials login;
    login.username = "pim";
    login.password = "secret";
    ASSERT_TRUE(login.store());
    plat::UserDefaults::standard().setBool(true, "clear_login_data");

    // The stored flag is what makes the launch ask for a reset.
    ASSERT_TRUE(MumbletAppDelegate::shouldResetSettings());
    MumbletAppDelegate::resetAllSettings();
    // A removal that fails keeps the flag, so the next launch tries again, and the login still
    // loads.
    EXPECT_TRUE(MumbletAppDelegate::shouldResetSettings()) << "cleared while a login was left";
    EXPECT_EQ(UserCredentials::load().username, "pim");

    stubborn.refuse = false;
    // With removals allowed, the second reset forgets the login and clears the flag.
    MumbletAppDelegate::resetAllSettings();
    EXPECT_FALSE(MumbletAppDelegate::shouldResetSettings());
    EXPECT_EQ(UserCredentials::load().username, "");
    plat::CredentialStore::installShared(nullptr);
}

} // namespace

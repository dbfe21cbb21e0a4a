/*
 * Checks how UserCredentials::load moves a login from an older keyed-archive file in the documents
 * folder into the shared credential store. keyedArchive builds that archive with libplist, and an
 * optional callback can spoil it first. Before each test the fixture installs an in-memory lasting
 * store as the shared one, and it removes that store after the test, so load and store() both work
 * against it. The tests cover a move that deletes the file, each coded form that load accepts, and
 * each refused archive or special file, which leaves both the file and the store untouched. They
 * also cover stores that do not persist or that refuse values, where the file is kept.
 */
#include "platform/foundation/Paths.h"
#include "platform/security/CredentialStore.h"
#include "sharing/VideoSite/UserCredentials.h"
#include "tests/support/FifoWait.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The keyed archive older versions wrote: one UserCredentials under "kCredentialsKey".
// `spoil` changes the property list before it is written.
std::string keyedArchive(const std::string& username, const std::string& password,
                         const std::function<void(plist_t root, plist_t objects)>& spoil = {},
                         bool xml = false) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    // $top names the root object by UID 1, which is the coded dict appended second to $objects
    // below.
    plist_dict_set_item(top, "kCredentialsKey", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    // Object indices: 0 is the "$null" placeholder, 1 the coded UserCredentials dict, 2 the
    // username, 3 the password and 4 the class description. The UIDs point at these positions, so
    // a spoiler that replaces items by index changes what they resolve to.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t coded = plist_new_dict();
    plist_dict_set_item(coded, "$class", plist_new_uid(4));
    plist_dict_set_item(coded, "kusername", plist_new_uid(2));
    plist_dict_set_item(coded, "kpassword", plist_new_uid(3));
    plist_array_append_item(objects, coded);
    plist_array_append_item(objects, plist_new_string(username.c_str()));
    plist_array_append_item(objects, plist_new_string(password.c_str()));
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string("UserCredentials"));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("UserCredentials"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(cls, "$classes", classes);
    plist_array_append_item(objects, cls);
    plist_dict_set_item(root, "$objects", objects);
    // The spoiler runs after the whole tree is built, so it can replace or remove any item, and
    // the tree it leaves is what gets serialised.
    if (spoil) spoil(root, objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    // Binary is the default, and xml=true gives the XML encoding, so the tests can show that load
    // reads both.
    if (xml)
        plist_to_xml(root, &bytes, &length);
    else
        plist_to_bin(root, &bytes, &length);
    // The serialised buffer is copied into the string and then released. plist_free then frees the
    // whole tree, including items the spoiler added.
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

// Each call makes a fresh in-memory store marked Lasting, so it counts as persisting the way a
// keyring does. Tests replace it to start again from an empty store.
std::unique_ptr<plat::CredentialStore> keyring() {
    return plat::CredentialStore::makeMemory(plat::CredentialStore::Lifetime::Lasting);
}

// A store that refuses to keep anything.
struct RefusingStore : plat::CredentialStoreBackend {
    // set fails on every call, which is how a test makes the move into the store fail while reads
    // still find nothing.
    bool set(const std::string&, const std::string&, const std::string&) override { return false; }
    std::optional<std::string> get(const std::string&, const std::string&) override { return std::nullopt; }
    bool remove(const std::string&, const std::string&) override { return true; }
};

class UserCredentialsTest : public ::testing::Test {
  protected:
    testnet::NetTestScope scope; // a documents folder of the test's own
    // Stands in for the desktop's keyring: its entries count as lasting.
    std::unique_ptr<plat::CredentialStore> store = keyring();
    std::string file;

    // The store is installed as shared before any load runs. The assertion pins the archive path
    // to the documents folder under the fixed name kCredentialsFilename.
    void SetUp() override {
        plat::CredentialStore::installShared(store.get());
        ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
        file = UserCredentials::archivePath();
        ASSERT_EQ(file, plat::Paths::documentsDirectory() + "/kCredentialsFilename");
    }
    // Uninstalls the shared store so that no later test reaches the store, which is freed along
    // with this fixture.
    void TearDown() override { plat::CredentialStore::installShared(nullptr); }
    // Creates or truncates the archive file. The temporary stream is flushed and closed at the end
    // of the statement, before load reads the file.
    void writeFile(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
};

TEST_F(UserCredentialsTest, OlderFileMovesIntoTheStoreAndIsDeleted) {
    // The spaces at both ends of the password check that the values move over untrimmed.
    writeFile(keyedArchive("old.user", " old pass "));
    UserCredentials loaded = UserCredentials::load();
    EXPECT_EQ(loaded.username, "old.user");
    EXPECT_EQ(loaded.password, " old pass ");
    // A successful move into a lasting store deletes the file.
    EXPECT_FALSE(fs::exists(file));

    // From now on the store answers, and a file that turns up is not read.
    writeFile(keyedArchive("other.user", "other"));
    // Once the store holds credentials, load answers from it and leaves a newly written file
    // unread and still on disk.
    loaded = UserCredentials::load();
    EXPECT_EQ(loaded.username, "old.user");
    EXPECT_EQ(loaded.password, " old pass ");
    EXPECT_TRUE(fs::exists(file));

    // store() overwrites the moved values, and the leading space and tab must survive the round
    // trip.
    UserCredentials typed{" new.user", "pass\twith tab "};
    ASSERT_TRUE(typed.store());
    loaded = UserCredentials::load();
    EXPECT_EQ(loaded.username, " new.user");
    EXPECT_EQ(loaded.password, "pass\twith tab ");
}

TEST_F(UserCredentialsTest, ArchivesOfEveryCodedFormAreRead) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string username, password;
    };
    // "unused" marks a value that the spoiler makes unreachable. The last two fields are what load
    // must return.
    const Case cases[] = {
        {"XML archive", keyedArchive("xml.user", "xml pass", {}, true), "xml.user", "xml pass"},
        {"nil password",
         keyedArchive("user", "unused",
                      [](plist_t, plist_t objects) {
                          // UID 0 points at the "$null" placeholder, which load must read as an
                          // empty password.
                          plist_dict_set_item(plist_array_get_item(objects, 1), "kpassword",
                                              plist_new_uid(0));
                      }),
         "user", ""},
        {"no password key",
         keyedArchive("user", "unused",
                      [](plist_t, plist_t objects) {
                          // A missing password key also reads as an empty password.
                          plist_dict_remove_item(plist_array_get_item(objects, 1), "kpassword");
                      }),
         "user", ""},
        {"mutable string",
         keyedArchive("unused", "secret",
                      [](plist_t, plist_t objects) {
                          // Object 2, the username string, is replaced by a dict that holds the
                          // text under NS.string. Its $class points at entry 4, the class
                          // description already in the archive.
                          plist_t text = plist_new_dict();
                          plist_dict_set_item(text, "NS.string", plist_new_string("mutable.user"));
                          plist_dict_set_item(text, "$class", plist_new_uid(4));
                          plist_array_set_item(objects, text, 2);
                      }),
         "mutable.user", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store is used for each case, because a store holding the previous case's
        // credentials would answer instead of the file, as the first test shows.
        store = keyring();
        plat::CredentialStore::installShared(store.get());
        writeFile(c.bytes);
        const UserCredentials loaded = UserCredentials::load();
        EXPECT_EQ(loaded.username, c.username);
        EXPECT_EQ(loaded.password, c.password);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(UserCredentialsTest, AnUnreadableFileGivesEmptyCredentialsAndStays) {
    const std::string good = keyedArchive("user", "pass");
    auto spoiled = [](std::function<void(plist_t, plist_t)> spoil) {
        return keyedArchive("user", "pass", spoil);
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"not a property list", "kusername=user\nkpassword=pass\n"},
        {"too large", good + std::string(UserCredentials::kLargestArchive, ' ')},
        {"another archiver", spoiled([](plist_t root, plist_t) {
             plist_dict_set_item(root, "$archiver", plist_new_string("NSArchiver"));
         })},
        {"another root key", spoiled([](plist_t root, plist_t) {
             plist_t top = plist_new_dict();
             plist_dict_set_item(top, "root", plist_new_uid(1));
             plist_dict_set_item(root, "$top", top);
         })},
        {"root beyond the objects", spoiled([](plist_t root, plist_t) {
             plist_t top = plist_new_dict();
             // UID 99 lies past the five objects.
             plist_dict_set_item(top, "kCredentialsKey", plist_new_uid(99));
             plist_dict_set_item(root, "$top", top);
         })},
        {"another class", spoiled([](plist_t, plist_t objects) {
             plist_dict_set_item(plist_array_get_item(objects, 4), "$classname",
                                 plist_new_string("NSDictionary"));
         })},
        {"a name that is no text", spoiled([](plist_t, plist_t objects) {
             // The username points at the class description, a dict rather than text.
             plist_dict_set_item(plist_array_get_item(objects, 1), "kusername", plist_new_uid(4));
         })},
        {"a password beyond the objects", spoiled([](plist_t, plist_t objects) {
             // UID 7 is past the last index, which is 4.
             plist_dict_set_item(plist_array_get_item(objects, 1), "kpassword", plist_new_uid(7));
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        const UserCredentials loaded = UserCredentials::load();
        EXPECT_EQ(loaded.username, "");
        EXPECT_EQ(loaded.password, "");
        EXPECT_TRUE(fs::exists(file));
        // The store is looked up under the service and account names, and a refused archive must
        // add no entry there.
        EXPECT_FALSE(store->get("Jibberloo video site", "UserCredentials"));
    }

    // A link is not followed, even to a good archive.
    const std::string elsewhere = scope.folder() + "/elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << good;
    fs::remove(file);
    // The archive path becomes a symbolic link to a valid archive elsewhere. Load must not read
    // through the link, and both the link and its target must remain.
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(UserCredentials::load().username, "");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::exists(elsewhere));

    // Nor is a FIFO waited on.
    fs::remove(file);
    // Opening a FIFO for reading blocks until a writer appears, and returnsWithoutWaitingOn fails
    // if load blocks on it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ASSERT_TRUE(
        testenv::returnsWithoutWaitingOn(file, [] { EXPECT_EQ(UserCredentials::load().username, ""); }));
    EXPECT_TRUE(fs::exists(file));
}

// Without a keyring the store lasts for the run only: the older file is what keeps the
// login for the next run, so it stays, and every run reads it again.
TEST_F(UserCredentialsTest, WithoutAKeyringTheOlderFileStaysForTheNextRun) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        store = plat::CredentialStore::makeMemory(); // the fallback of a desktop without one
        // makeMemory without a lifetime gives a store that does not persist, and the rest of this
        // test depends on that.
        ASSERT_FALSE(store->persists());
        plat::CredentialStore::installShared(store.get());
        // The file is written only in the first run. The second run reads the file the first one
        // left, with a fresh, empty store standing for a new run.
        if (run == 1) writeFile(keyedArchive("old.user", " old pass "));
        const UserCredentials loaded = UserCredentials::load();
        EXPECT_EQ(loaded.username, "old.user");
        EXPECT_EQ(loaded.password, " old pass ");
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(store->get("Jibberloo video site", "UserCredentials")) << "left where it is";
    }
    // What the user types in such a run is kept for the run, and the file still stays.
    ASSERT_TRUE((UserCredentials{"typed.user", "typed"}).store());
    EXPECT_EQ(UserCredentials::load().username, "typed.user");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(UserCredentialsTest, TheFileStaysWhenTheStoreRefusesItsValues) {
    // A RefusingStore backend marked Lasting, so load attempts the move and every set fails.
    plat::CredentialStore refusing(plat::CredentialStore::Backend::Memory, std::make_unique<RefusingStore>(),
                                   plat::CredentialStore::Lifetime::Lasting);
    plat::CredentialStore::installShared(&refusing);
    writeFile(keyedArchive("user", "pass"));
    // Load still returns the file's values, and because nothing was kept the file is not deleted.
    const UserCredentials loaded = UserCredentials::load();
    EXPECT_EQ(loaded.username, "user");
    EXPECT_EQ(loaded.password, "pass");
    EXPECT_TRUE(fs::exists(file));
}

} // namespace

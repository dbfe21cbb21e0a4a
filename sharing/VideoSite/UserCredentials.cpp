/*
 * Reads and writes the upload form's account name and password. The credential store keeps them as
 * one JSON object under a fixed service and account. When the store has nothing usable, load falls
 * back to an older keyed archive in the documents folder. That archive is parsed as a property
 * list and walked by object references: $top names the root object, whose $class must be named
 * UserCredentials and whose two coding keys point at strings in $objects. store writes the JSON
 * entry, and forget removes both the entry and the file.
 */
#include "sharing/VideoSite/UserCredentials.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/security/CredentialStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStoreService = "Jibberloo video site";
constexpr const char* kStoreAccount = "UserCredentials";

using plat::PropertyValue;

// An archive's object reference: a binary list's UID (read as an integer) or the XML
// form's {"CF$UID": n}.
std::optional<size_t> referenceOf(const PropertyValue* value) {
    // A one-entry dictionary is taken as the XML form and unwrapped to its CF$UID value; anything
    // else is tested as the integer itself, so {"CF$UID": 3} and 3 both give 3, and -1 gives
    // nothing.
    if (value && value->isDictionary() && value->asDictionary().size() == 1) value = value->find("CF$UID");
    if (!value || !value->isInteger() || value->asInteger() < 0) return std::nullopt;
    return size_t(value->asInteger());
}

// The text an archive codes under `key` of `object`: a missing key or a reference to
// "$null" (object 0) is nil, read as empty; anything but a string is refused.
std::optional<std::string> stringOf(const PropertyValue::Array& objects, const PropertyValue& object,
                                    const char* key) {
    const PropertyValue* coded = object.find(key);
    if (!coded) return std::string();
    const auto ref = referenceOf(coded);
    // An out-of-range reference refuses the whole archive rather than reading as empty: with 4
    // objects, reference 4 fails.
    if (!ref || *ref >= objects.size()) return std::nullopt;
    if (*ref == 0) return std::string();
    const PropertyValue& value = objects[*ref];
    if (value.isString()) return value.asString();
    // A coded string object keeps its text under NS.string; a plain string in $objects is taken as
    // it is.
    if (const PropertyValue* text = value.find("NS.string"); text && text->isString())
        return text->asString();
    return std::nullopt;
}

std::optional<UserCredentials> fromStore() {
    const auto secret = plat::CredentialStore::shared().get(kStoreService, kStoreAccount);
    if (!secret) return std::nullopt;
    // An entry that is not JSON with two string values counts as no entry, so load goes on to the
    // older file.
    const auto value = plat::parseJSON(*secret);
    const PropertyValue* username = value ? value->find("username") : nullptr;
    const PropertyValue* password = value ? value->find("password") : nullptr;
    if (!username || !password || !username->isString() || !password->isString()) return std::nullopt;
    return UserCredentials{username->asString(), password->asString()};
}

} // namespace

std::string UserCredentials::archivePath() {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), kCredentialsFilename);
}

std::optional<UserCredentials> UserCredentials::fromKeyedArchive(const void* bytes, size_t size) {
    // The cap is checked here as well, for callers that pass bytes not read through
    // readRegularFile.
    if (size > kLargestArchive) return std::nullopt;
    const auto root = plat::parsePropertyList(bytes, size);
    if (!root) return std::nullopt;
    const PropertyValue* archiver = root->find("$archiver");
    const PropertyValue* objects = root->find("$objects");
    const PropertyValue* top = root->find("$top");
    if (!archiver || !archiver->isString() || archiver->asString() != "NSKeyedArchiver" || !objects ||
        !objects->isArray() || !top)
        return std::nullopt;
    const PropertyValue::Array& all = objects->asArray();
    const auto rootRef = referenceOf(top->find(kCredentialsKey));
    // The root may not be reference 0, and it must point at a dictionary.
    if (!rootRef || *rootRef == 0 || *rootRef >= all.size() || !all[*rootRef].isDictionary())
        return std::nullopt;
    const PropertyValue& coded = all[*rootRef];
    const auto classRef = referenceOf(coded.find("$class"));
    if (!classRef || *classRef >= all.size()) return std::nullopt;
    const PropertyValue* name = all[*classRef].find("$classname");
    if (!name || !name->isString() || name->asString() != "UserCredentials") return std::nullopt;
    auto username = stringOf(all, coded, kUsernameKey);
    auto password = stringOf(all, coded, kPasswordKey);
    if (!username || !password) return std::nullopt;
    return UserCredentials{std::move(*username), std::move(*password)};
}

UserCredentials UserCredentials::load() {
    if (auto stored = fromStore()) return *stored;
    const std::string path = archivePath();
    const auto bytes = plat::readRegularFile(path, kLargestArchive);
    // A missing file, an unreadable one, or one over the cap gives empty credentials, and the file
    // is left untouched.
    if (!bytes) return {};
    auto older = fromKeyedArchive(bytes->data(), bytes->size());
    if (!older) return {};
    // The file goes only once its values are safe in a store that outlives the run; with
    // the store of one run only, the file stays and is read again next time.
    if (plat::CredentialStore::shared().persists() && older->store()) ::unlink(path.c_str());
    return *older;
}

bool UserCredentials::forget() {
    const bool storeCleared = plat::CredentialStore::shared().remove(kStoreService, kStoreAccount);
    // errno is read only when unlink failed, so a file that was never there counts as gone. The
    // store removal has already run, so a refused store removal does not keep the file.
    const bool fileGone = ::unlink(archivePath().c_str()) == 0 || errno == ENOENT;
    return storeCleared && fileGone;
}

bool UserCredentials::store() const {
    const auto secret =
        plat::jsonText(PropertyValue::Dictionary{{"username", username}, {"password", password}});
    return secret && plat::CredentialStore::shared().set(kStoreService, kStoreAccount, *secret);
}

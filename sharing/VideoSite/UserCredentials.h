#pragma once
// The video-site account name and password the upload form fills in for the next time.
//
// They live in the secure credential store. Versions before it kept them in a keyed
// archive in the documents folder ("kCredentialsFilename", root key "kCredentialsKey",
// coding keys "kusername" and "kpassword"); that file is read only while the store holds
// nothing, strictly and with a size cap (a regular file only, see FileContents), and
// after a successful read its values move into the store and the file is deleted, but
// only when the store outlives the run (a keyring): without one the file stays and is
// read again at the next launch. A file that cannot be read is left as it is.
#include <cstddef>
#include <optional>
#include <string>

class UserCredentials {
  public:
    std::string username;
    std::string password;

    static constexpr const char* kUsernameKey = "kusername";
    static constexpr const char* kPasswordKey = "kpassword";
    static constexpr const char* kCredentialsFilename = "kCredentialsFilename";
    static constexpr const char* kCredentialsKey = "kCredentialsKey";
    // The older file is a few hundred bytes; anything far larger is no such file.
    static constexpr size_t kLargestArchive = 64 << 10;

    // The stored ones: the secure store's entry, else the older file (moved into the
    // store), else empty ones.
    static UserCredentials load();
    // Into the secure store; false when the store refused them.
    bool store() const;
    // Deletes the store's entry and the older file; true when neither remains.
    static bool forget();

    // The credentials of a keyed archive holding one UserCredentials under
    // kCredentialsKey; nothing when the bytes hold anything else.
    static std::optional<UserCredentials> fromKeyedArchive(const void* bytes, size_t size);
    // The older file in the documents folder.
    static std::string archivePath();
};

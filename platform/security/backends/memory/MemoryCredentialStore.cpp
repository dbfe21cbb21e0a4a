/*
 * Keeps secrets in a map keyed by (service, account) under one mutex, and wipes a secret's bytes
 * before it is overwritten, erased or destroyed.
 */
#include "platform/security/backends/memory/MemoryCredentialStore.h"

#include <cstring>

namespace plat::credential_backends {

namespace {

void wipe(std::string& secret) {
    // Unlike memset, never left out as a dead store.
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
}

} // namespace

// Runs without the lock, so no other call may still be running on this store.
MemoryCredentialStore::~MemoryCredentialStore() {
    for (auto& [key, secret] : entries_)
        wipe(secret);
}

bool MemoryCredentialStore::set(const std::string& service, const std::string& account,
                                const std::string& secret) {
    std::lock_guard lock(mutex_);
    // A new key gets an empty string, which wipe() skips.
    std::string& stored = entries_[{service, account}];
    wipe(stored);
    stored = secret;
    return true;
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& service,
                                                      const std::string& account) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find({service, account});
    if (found == entries_.end()) return std::nullopt;
    // The caller gets a copy that is not wiped later.
    return found->second;
}

bool MemoryCredentialStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find({service, account});
    if (found != entries_.end()) {
        wipe(found->second);
        entries_.erase(found);
    }
    // Reports success whether or not an entry existed.
    return true;
}

} // namespace plat::credential_backends

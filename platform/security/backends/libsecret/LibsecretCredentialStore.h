#pragma once
// Credential store backend on the desktop's Secret Service (GNOME Keyring, KWallet's
// bridge, KeePassXC, ...) through libsecret: each entry is one item of the default
// collection with the schema "org.jibberloo.Credential" and the attributes "service" and
// "account"; the keyring keeps it encrypted across runs. Calls block until the service
// answers (D-Bus's own time-out bounds them); a keyring that is locked may ask the user
// to unlock it through the desktop's own prompt.
// Leaves out: choosing a collection, item labels in other languages, async calls.
#include "platform/security/CredentialStore.h"

#include <memory>
#include <string>

namespace plat::credential_backends {

std::unique_ptr<CredentialStoreBackend> makeLibsecretStore();

// Connects to the session bus and asks for the Secret Service ("org.freedesktop.secrets",
// running or activatable) and a session with it. Blocks; CredentialStore bounds the wait.
// An address that is missing, or one that would autolaunch a bus, fails at once.
bool probeSecretService(std::string& reason);

} // namespace plat::credential_backends

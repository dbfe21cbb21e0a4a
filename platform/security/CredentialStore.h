#pragma once
// The secure credential store (the phone's keychain): secrets by service and account.
//
// Gives: set, get and delete of one secret per (service, account); two backends, chosen
// once for the run when the shared store is first used:
// - the Secret Service over D-Bus (libsecret), when the session bus has one that answers:
//   entries outlive the run, encrypted by the desktop's keyring;
// - memory, in every other case: entries last for this run only. Secrets are never
//   written to a plain file.
// The probe is made once in a run, and never waits long: with no session bus address (or
// only an autolaunch one) it fails at once, and a bus that does not answer within a few
// seconds counts as none. Started in the background when the program starts
// (probeInBackground), it is over before a user reaches a login.
// JIBBERLOO_CREDENTIAL_STORE=memory chooses memory without probing (for test runs on a
// desktop). Nothing here prints or logs a secret. Safe to use from any thread.
// Leaves out: access groups and rules, synchronisation between devices, several secrets
// per account, listing entries, and any prompt of our own to unlock the keyring.
#include <memory>
#include <optional>
#include <string>

namespace plat {

class CredentialStoreBackend {
  public:
    virtual ~CredentialStoreBackend() = default;
    // Adds the entry or replaces its secret; false when it could not be stored.
    virtual bool set(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // Nothing when there is no such entry or the store cannot be read.
    virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
    // True when no such entry remains (also when there was none).
    virtual bool remove(const std::string& service, const std::string& account) = 0;
};

class CredentialStore {
  public:
    enum class Backend { Memory, SecretService };
    // How long entries last: for this run, or across runs (the keyring's).
    enum class Lifetime { Run, Lasting };

    // Entries of the Secret Service last; those of memory last for the run.
    CredentialStore(Backend kind, std::unique_ptr<CredentialStoreBackend> backend);
    CredentialStore(Backend kind, std::unique_ptr<CredentialStoreBackend> backend, Lifetime lifetime);
    // A store kept in memory only; Lifetime::Lasting makes it stand in for the keyring
    // (tests), so that callers treat it as one whose entries outlive the run.
    static std::unique_ptr<CredentialStore> makeMemory(Lifetime lifetime = Lifetime::Run);

    // The program's store: the Secret Service when one answers, else memory (see above).
    // Its first use waits for what is left of the probe's few seconds.
    static CredentialStore& shared();
    // Starts the run's one probe for shared() on a thread of its own, unless memory is
    // chosen or it has started already. Any thread; returns at once.
    static void probeInBackground();
    // Installs `store` (not owned) as the shared one; nullptr goes back to the probed one.
    static void installShared(CredentialStore* store);

    // Whether a Secret Service answers on the session bus within `timeoutSeconds`; when it
    // does not, `reason` says why (never holding a secret).
    static bool secretServiceAnswers(double timeoutSeconds, std::string* reason = nullptr);

    Backend backend() const { return kind_; }
    // Whether what is stored now is still there in the next run: only then may a secret
    // kept elsewhere (an older version's file) be moved in and its old place cleared.
    bool persists() const { return lifetime_ == Lifetime::Lasting; }
    bool set(const std::string& service, const std::string& account, const std::string& secret);
    std::optional<std::string> get(const std::string& service, const std::string& account);
    bool remove(const std::string& service, const std::string& account);

  private:
    Backend kind_;
    Lifetime lifetime_;
    std::unique_ptr<CredentialStoreBackend> backend_;
};

} // namespace plat

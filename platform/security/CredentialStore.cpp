/*
 * Chooses and fronts the program's credential store. A Probe runs the Secret Service check on a
 * detached thread and lets a waiter block only until a deadline fixed when the probe started.
 * shared() returns an installed store if there is one. Otherwise it builds one store, once: backed
 * by libsecret when memory is not chosen by the environment and the one shared probe answered in
 * time, else backed by memory. probeInBackground starts that same probe early so shared() waits
 * for little of it, and instance methods forward to the backend.
 */
#include "platform/security/CredentialStore.h"

#include "platform/security/backends/libsecret/LibsecretCredentialStore.h"
#include "platform/security/backends/memory/MemoryCredentialStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace plat {

namespace {

constexpr double kProbeTimeoutSeconds = 3.0;

std::atomic<CredentialStore*> installed{nullptr};

// One probe of the Secret Service, on a thread of its own so that a bus that accepts the
// connection and then says nothing cannot hold whoever waits for it; a late answer is
// dropped with the thread.
class Probe {
  public:
    // The detached thread holds its own shared pointer, so the probe outlives any waiter that
    // gives up.
    static std::shared_ptr<Probe> start(double timeoutSeconds) {
        auto probe = std::make_shared<Probe>();
        // The deadline is fixed here, so a later wait uses only what is left. A 3.0 s probe first
        // waited on 2 s after it started waits about 1 s at most.
        probe->deadline_ = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(timeoutSeconds));
        std::thread([probe] {
            std::string why;
            const bool answered = credential_backends::probeSecretService(why);
            std::lock_guard lock(probe->mutex_);
            probe->finished_ = true;
            probe->answered_ = answered;
            probe->reason_ = why;
            probe->done_.notify_all();
        }).detach();
        return probe;
    }

    // Whether the service answered before the deadline; when it did not, `reason` says why.
    bool answered(std::string* reason) {
        std::unique_lock lock(mutex_);
        // The predicate is checked first, so once the thread has finished, its result is returned
        // even past the deadline.
        if (!done_.wait_until(lock, deadline_, [&] { return finished_; })) {
            if (reason) *reason = "the session bus did not answer in time";
            return false;
        }
        if (!answered_ && reason) *reason = reason_;
        return answered_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::chrono::steady_clock::time_point deadline_;
    bool finished_ = false;
    bool answered_ = false;
    std::string reason_;
};

bool memoryChosen() {
    const char* choice = std::getenv("JIBBERLOO_CREDENTIAL_STORE");
    // Only the exact value "memory" selects it; an unset or different value leaves the choice to
    // the probe.
    return choice && std::string_view(choice) == "memory";
}

// The probe that chooses the shared store: one in a run, started by the first to ask.
Probe& sharedStoreProbe() {
    // A function-local static starts exactly one probe, whichever of probeInBackground and
    // shared() comes first.
    static const std::shared_ptr<Probe> probe = Probe::start(kProbeTimeoutSeconds);
    return *probe;
}

} // namespace

CredentialStore::CredentialStore(Backend kind, std::unique_ptr<CredentialStoreBackend> backend)
    : CredentialStore(kind, std::move(backend),
                      kind == Backend::SecretService ? Lifetime::Lasting : Lifetime::Run) {}

CredentialStore::CredentialStore(Backend kind, std::unique_ptr<CredentialStoreBackend> backend,
                                 Lifetime lifetime)
    : kind_(kind), lifetime_(lifetime), backend_(std::move(backend)) {}

std::unique_ptr<CredentialStore> CredentialStore::makeMemory(Lifetime lifetime) {
    return std::make_unique<CredentialStore>(
        Backend::Memory, std::make_unique<credential_backends::MemoryCredentialStore>(), lifetime);
}

bool CredentialStore::secretServiceAnswers(double timeoutSeconds, std::string* reason) {
    // A fresh probe on each call, apart from the shared one, which blocks for up to
    // timeoutSeconds.
    return Probe::start(timeoutSeconds)->answered(reason);
}

void CredentialStore::probeInBackground() {
    if (!memoryChosen()) sharedStoreProbe();
}

CredentialStore& CredentialStore::shared() {
    // The installed store is checked on every call, so installShared takes effect at once and
    // nullptr falls back to the probed store.
    if (CredentialStore* store = installed.load()) return *store;
    // Chosen once and never deleted, so the references returned stay valid for the run.
    static CredentialStore* probed = [] {
        if (!memoryChosen() && sharedStoreProbe().answered(nullptr))
            return new CredentialStore(Backend::SecretService, credential_backends::makeLibsecretStore());
        return makeMemory().release();
    }();
    return *probed;
}

void CredentialStore::installShared(CredentialStore* store) {
    installed.store(store);
}

bool CredentialStore::set(const std::string& service, const std::string& account, const std::string& secret) {
    return backend_->set(service, account, secret);
}

std::optional<std::string> CredentialStore::get(const std::string& service, const std::string& account) {
    return backend_->get(service, account);
}

bool CredentialStore::remove(const std::string& service, const std::string& account) {
    return backend_->remove(service, account);
}

} // namespace plat

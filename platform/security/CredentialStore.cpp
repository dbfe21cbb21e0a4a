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
    // The probe runs on a thread of its own so that a bus that accepts the connection and
    // then says nothing cannot hold the caller; a late answer is dropped with the thread.
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool answered = false;
        std::string reason;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        std::string why;
        const bool answered = credential_backends::probeSecretService(why);
        std::lock_guard lock(probe->mutex);
        probe->finished = true;
        probe->answered = answered;
        probe->reason = why;
        probe->done.notify_all();
    }).detach();
    std::unique_lock lock(probe->mutex);
    const bool finished = probe->done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                               [&] { return probe->finished; });
    if (!finished) {
        if (reason) *reason = "the session bus did not answer in time";
        return false;
    }
    if (!probe->answered && reason) *reason = probe->reason;
    return probe->answered;
}

CredentialStore& CredentialStore::shared() {
    if (CredentialStore* store = installed.load()) return *store;
    static CredentialStore* probed = [] {
        const char* choice = std::getenv("JIBBERLOO_CREDENTIAL_STORE");
        const bool memoryOnly = choice && std::string_view(choice) == "memory";
        if (!memoryOnly && secretServiceAnswers(kProbeTimeoutSeconds))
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

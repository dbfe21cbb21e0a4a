#pragma once
// Credential store backend held in this process's memory for the run only: nothing is
// written anywhere, and a secret's bytes are wiped when it is replaced, removed or the
// store goes. Leaves out: keeping anything across runs, protection against a reader of
// the process's memory or swap.
#include "platform/security/CredentialStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace plat::credential_backends {

class MemoryCredentialStore final : public CredentialStoreBackend {
  public:
    ~MemoryCredentialStore() override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    bool remove(const std::string& service, const std::string& account) override;

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

} // namespace plat::credential_backends

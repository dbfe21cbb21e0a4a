#include "platform/foundation/ChildEnvironment.h"

#include <cstring>
#include <unistd.h> // environ

namespace plat {

namespace {
constexpr char kOwnPrefix[] = "JIBBERLOO_";
} // namespace

bool ChildEnvironment::isWithheld(const char* entry) {
    return std::strncmp(entry, kOwnPrefix, sizeof kOwnPrefix - 1) == 0;
}

ChildEnvironment::ChildEnvironment() {
    for (char** entry = environ; entry && *entry; ++entry)
        if (!isWithheld(*entry)) kept_.emplace_back(*entry);
    pointers_.reserve(kept_.size() + 1);
    for (std::string& entry : kept_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

} // namespace plat

/*
 * Returns a persistent random device identifier kept in user defaults under kDeviceIdentifierKey.
 * It makes and stores a new one when none is stored or the stored value is not 40 lowercase hex
 * digits.
 */
#include "platform/security/DeviceIdentifier.h"

#include "platform/foundation/Random.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

namespace plat {

namespace {

bool wellFormed(const std::string& id) {
    if (id.size() != 40) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

std::string deviceIdentifier(UserDefaults& defaults) {
    // One lock for every store, so that two first callers agree on one identifier.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto stored = defaults.objectForKey(kDeviceIdentifierKey);
        stored && stored->isString() && wellFormed(stored->asString()))
        return stored->asString();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // Five 32-bit words, each written as eight hex digits from the top nibble down, give the 40
    // characters wellFormed expects; 0x1a2b3c4d becomes "1a2b3c4d".
    for (int word = 0; word < 5; ++word) {
        const uint32_t bits = random32();
        for (int shift = 28; shift >= 0; shift -= 4)
            id.push_back(kHex[(bits >> shift) & 0xf]);
    }
    defaults.setString(id, kDeviceIdentifierKey);
    return id;
}

std::string deviceIdentifier() {
    return deviceIdentifier(UserDefaults::standard());
}

} // namespace plat

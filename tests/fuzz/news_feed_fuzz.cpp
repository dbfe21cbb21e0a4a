// The news answer as the server sends it: any text is read (or refused) without harm, its
// version is read whatever its type, and an item stored as a property list reads back with
// the same version.
#include "online/news/QuorvelNews.h"
#include "platform/foundation/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<plat::PropertyValue> item = plat::parseJSON(text);
    (void)QuorvelNews::getTimestampFromDict(item);
    (void)QuorvelNews::isAppForNewsInstalled(item);
    if (item && item->isDictionary()) {
        const plat::PropertyValue stored = QuorvelNews::storableNewsItem(*item);
        const std::optional<std::string> xml = plat::xmlPropertyList(stored);
        // Keys or texts with NUL bytes cannot be stored; everything else must be.
        const plat::PropertyValue* version = stored.find("timestamp");
        if (xml && version && version->isInteger()) {
            const auto back = plat::parsePropertyList(xml->data(), xml->size());
            if (!back ||
                QuorvelNews::getTimestampFromDict(*back) != QuorvelNews::getTimestampFromDict(stored))
                std::abort();
        }
    }
    return 0;
}

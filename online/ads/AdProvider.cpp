/*
 * Turns one provider-list entry into an AdProvider. Network names must match the whole entry after
 * lower-casing, while the two house prefixes take the rest of the entry as the server URL.
 */
#include "online/ads/AdProvider.h"

#include "platform/foundation/Settings.h"

#include <algorithm>
#include <cctype>

std::shared_ptr<AdProvider> AdProvider::providerFromString(const std::string& entry) {
    std::string lower = entry;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "iad") return std::make_shared<AdProvider>(IAd, std::nullopt);
    if (lower == "inmobi") return std::make_shared<AdProvider>(InMobi, std::nullopt);
    if (lower == "mobclix") return std::make_shared<AdProvider>(Mobclix, std::nullopt);
    if (lower == "millenialmedia") return std::make_shared<AdProvider>(MillennialMedia, std::nullopt);
    if (lower == "admob") return std::make_shared<AdProvider>(AdMob, std::nullopt);
    for (auto [prefix, id] :
         {std::pair<std::string, int32_t>{"quorvelp:", HouseWithDevice}, {"quorvel:", House}}) {
        if (!lower.starts_with(prefix)) continue;
        // Without the setting there are no house ads, whatever server a stored feed names.
        const std::optional<std::string> configured = plat::Settings::shared().string("ads.house.url");
        if (!configured || configured->empty()) return nullptr;
        const std::string url = lower.substr(prefix.size());
        // The URL is cut from the lower-cased entry, so it comes out lower-case. For example
        // "Quorvel:" gives House asking the configured server.
        return std::make_shared<AdProvider>(id, url.empty() ? *configured : url);
    }
    // Unknown names give nothing, and the mediator drops them from its queue.
    return nullptr;
}

/*
 * Reads the maker's address from the settings, treats an empty value like a missing one, and opens
 * it through the platform URL opener.
 */
#include "online/AboutView/MakerWebSite.h"

#include "platform/foundation/Settings.h"
#include "platform/services/URLOpener.h"

std::optional<std::string> makerWebSiteAddress() {
    std::optional<std::string> address = plat::Settings::shared().string("maker.web_site");
    if (address && address->empty()) return std::nullopt;
    return address;
}

bool openMakerWebSite() {
    const std::optional<std::string> address = makerWebSiteAddress();
    return address && plat::openURL(*address).opened;
}

// The maker's web site: its address is the setting "maker.web_site" (no default).
#pragma once

#include <optional>
#include <string>

// The address, or nothing when the setting is absent or empty.
std::optional<std::string> makerWebSiteAddress();
// Opens it in the desktop's browser; false when there is no address or the opener refused it.
bool openMakerWebSite();

#pragma once
// Where the social network's client finds its deployment values: the application key and
// secret, the addresses of the API, video and login hosts and the maker's page are
// settings with no default. Hosts are given as a host name or address with an optional
// port ("api.example" or "127.0.0.1:8443"); every one of them is reached over HTTPS with
// the certificate verified, so a setting holding a scheme, path or anything else is
// refused. The page is given by its number, digits only.
#include "sharing/Facebook/FBError.h"

#include <optional>
#include <string>

inline constexpr const char* kFBSettingAPIKey = "facebook.api_key";
inline constexpr const char* kFBSettingAPISecret = "facebook.api_secret";
inline constexpr const char* kFBSettingAPIHost = "facebook.api_host";
inline constexpr const char* kFBSettingVideoHost = "facebook.video_host";
inline constexpr const char* kFBSettingLoginHost = "facebook.login_host";
// The maker's page, for the fan question.
inline constexpr const char* kFBSettingPageId = "facebook.page_id";

// The setting `name`; nothing when it is absent or empty, and then `error`, when given,
// is FBSettingMissingError(name).
std::optional<std::string> FBSetting(const char* name, FBError* error = nullptr);
// The error that names the setting `name` as missing together with every other setting of
// the social network that is missing, so that the user can set them all at once.
FBError FBSettingMissingError(const char* name);

// The maker's page (kFBSettingPageId), which the fan check and the page's link name by
// its number; nothing when it is missing (error as FBSetting gives it) or is no number
// (kFBErrorSettingInvalid, naming the setting and the form it must have).
std::optional<std::string> FBPageIdentifier(FBError* error = nullptr);

// The host of the setting `hostSetting`, checked as above.
std::optional<std::string> FBServiceHost(const char* hostSetting, FBError* error = nullptr);
// "https://" + that host + `path`.
std::optional<std::string> FBServiceURL(const char* hostSetting, const std::string& path,
                                        FBError* error = nullptr);

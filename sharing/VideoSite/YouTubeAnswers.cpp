/*
 * Turns the data-API client's error into alert text and cuts quoted attribute values out of an
 * entry's text. Both compare letters through the same single-character lowercase fold.
 */
#include "sharing/VideoSite/YouTubeAnswers.h"

#include "platform/ui/Localization.h"

#include <algorithm>
#include <cctype>

namespace {

char lower(char c) {
    // The char goes through unsigned char first, because tolower on a negative value other than
    // EOF is undefined.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::string uploadErrorMessage(const plat::YouTubeError& error) {
    const auto word = error.userInfo.find(plat::kYouTubeErrorWordKey);
    if (word == error.userInfo.end()) {
        const auto description = error.userInfo.find(plat::kLocalizedDescriptionKey);
        return description == error.userInfo.end() ? std::string() : description->second;
    }
    std::string folded = word->second;
    // "BadAuthentication" folds to "badauthentication" and gets the wrong-credentials text.
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    if (folded == "captcharequired")
        return plat::localizedString("Cannot upload at the moment. Try again in 10 sec.");
    if (folded == "badauthentication") return plat::localizedString("Wrong username or password");
    return plat::localizedString("Error while uploading to YouTube");
}

std::optional<std::string> getSubstring(std::string_view startString, std::string_view endString,
                                        std::string_view content) {
    if (startString.empty() || endString.empty()) return std::nullopt;
    // Only the end marker ignores case; the start marker must match exactly.
    const size_t start = content.find(startString);
    if (start == std::string_view::npos) return std::nullopt;
    // Example: in "media:thumbnail url='A' height=", p is 20 and the space lies 3 further on, so q
    // is 23 and the single character at 21, A, is returned.
    const size_t p = start + startString.size();
    const auto rest = content.substr(p);
    const auto found = std::search(rest.begin(), rest.end(), endString.begin(), endString.end(),
                                   [](char a, char b) { return lower(a) == lower(b); });
    if (found == rest.end()) return std::nullopt;
    const size_t q = p + size_t(found - rest.begin());
    // Two characters are the quotes; with fewer there is no value between them.
    if (q - p < 2) return std::nullopt;
    return std::string(content.substr(p + 1, q - p - 2));
}

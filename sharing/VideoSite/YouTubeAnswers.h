#pragma once
// What the video-site upload takes from the data-API client's answers: the alert text
// of a failed upload, and a link cut out of the new video's entry text.
#include "platform/services/YouTubeService.h"

#include <optional>
#include <string>
#include <string_view>

// The alert message of a failed upload: the service's error word, compared without
// regard to case ("captcharequired", "badauthentication", any other), or, without a
// word, the error's own description.
std::string uploadErrorMessage(const plat::YouTubeError& error);

// The text between the first `startString` in `content` and the next `endString` after
// it (found without regard to ASCII case), less one character at each end, which drops
// the quotes around an attribute's value: "media:thumbnail url=" and " " cut A out of
// "media:thumbnail url='A' height=". Nothing when a marker is missing or empty, or when
// fewer than two characters lie between the markers.
std::optional<std::string> getSubstring(std::string_view startString, std::string_view endString,
                                        std::string_view content);

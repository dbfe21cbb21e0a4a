#pragma once
// The registration of a video's link with the maker's server after a video-site upload:
// a PUT with the link and the device's identifier, under the server's Basic credential.
// It runs on a worker thread, so the result panel shows at once however slow the server
// is; nothing depends on its answer and nothing is shown. Skipped while the server's
// settings are missing.
#include <string>

class VideoLinkRegistration {
  public:
    // Sends the registration of `videoUrl`; a server error (5xx) is tried once more.
    static void registerVideoLink(const std::string& videoUrl);
};

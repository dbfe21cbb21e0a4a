// The answer to a video-site login: any bytes give "Key=Value" fields whose keys and
// values come from single lines of the text.
#include "platform/services/YouTubeService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : plat::parseClientLoginAnswer(text)) {
        if (key.empty() || key.find('=') != std::string::npos || key.find('\n') != std::string::npos ||
            value.find('\n') != std::string::npos || key.size() + value.size() >= size)
            std::abort();
    }
    (void)plat::keywordsFromString(text);
    return 0;
}

// The new video's entry as its self link answers it: any text gives the thumbnail and
// player addresses cut out between their markers, or nothing, never more than the text
// held.
#include "sharing/VideoSite/YouTubeAnswers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [start, end] :
         {std::pair<std::string_view, std::string_view>{"media:thumbnail url=", " "},
          {"media:content url=", " "},
          {"<", ">"}}) {
        const auto cut = getSubstring(start, end, text);
        if (cut && (cut->size() + start.size() + 2 > size || text.find(*cut) == std::string_view::npos))
            std::abort();
    }
    return 0;
}

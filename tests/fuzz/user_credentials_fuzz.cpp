// The older keyed archive of the video-site login: any bytes give credentials or nothing.
#include "sharing/VideoSite/UserCredentials.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto credentials = UserCredentials::fromKeyedArchive(data, size)) {
        if (size > UserCredentials::kLargestArchive) std::abort();
    }
    return 0;
}

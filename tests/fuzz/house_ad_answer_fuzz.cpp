// The house-ad server's answer: any text is refused or gives an ad that names both URLs.
#include "online/ads/QuorvelAdView.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)QuorvelAdView::adFromAnswer(text);
    (void)QuorvelAdView::adFromAnswer(std::nullopt);
    return 0;
}

// A REST answer of the social network: any bytes are a value or a failure with a reason,
// never a crash, an entity fetched or a value that differs between two readings.
#include "sharing/Facebook/FBRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    FBError first, second;
    const auto a = FBRequest::parseXMLResponse(answer, &first);
    const auto b = FBRequest::parseXMLResponse(answer, &second);
    if (a.has_value() != b.has_value()) std::abort();
    if (a && !(*a == *b)) std::abort();
    if (!a && (first.domain.empty() || first.domain != second.domain || first.code != second.code))
        std::abort();
    return 0;
}

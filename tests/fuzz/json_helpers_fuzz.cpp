// The JSON helpers on answers from the network: any text is read or refused, and what is
// read is written and read back to the same value.
#include "online/net/JSONArrayExt.h"
#include "platform/foundation/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = JSONArrayExt::getDictionaryFromJSONStr(plat::PropertyValue(text));
    if (value) {
        if (const auto ads = JSONArrayExt::getArrayFromJSONDict(*value, "ad"))
            (void)NSArrayQVExtensions::NSStringAtIndex(*ads, 0);
        if (value->isArray() && !value->asArray().empty())
            (void)NSArrayQVExtensions::NSStringAtIndex(value->asArray(), 0);
        if (const auto written = plat::jsonText(*value)) {
            const auto again = plat::parseJSON(*written);
            if (!again || !(*again == *value)) std::abort();
        }
    }
    (void)JSONArrayExt::getArrayFromJSONDictStr(text, "ad");
    return 0;
}

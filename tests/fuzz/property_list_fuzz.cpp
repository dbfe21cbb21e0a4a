// Property lists as the user defaults read them: any bytes either give a value or are
// refused, without aborting, overflowing the stack or growing without bound.
#include "platform/foundation/PropertyValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto value = plat::parsePropertyList(data, size, &error);
    // What was read can be written back whenever it holds nothing a file cannot.
    if (value) (void)plat::xmlPropertyList(*value);
    return 0;
}

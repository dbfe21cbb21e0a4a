// Interface files: any text either loads into a view tree or is refused with an
// InterfaceError. The owner binds nothing, and every image is a small blank one.
#include "platform/ui/InterfaceFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const plat::ImageRef blank = std::make_shared<const plat::Image>(2, 2);
    plat::InterfaceOwner owner;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        plat::InterfaceLoader::loadText(text, "fuzz.json", owner,
                                        [](const std::string&, std::string&) { return blank; });
    } catch (const plat::InterfaceError&) {
    }
    return 0;
}

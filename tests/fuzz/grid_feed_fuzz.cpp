// The grid feed as the server sends it: any text is read into items (or none) without
// harm, every item is usable and has a title or an icon to show, and the items come sorted
// by position.
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The grid data keeps its usage counters in the user defaults: a folder of our own.
    static std::string folder = "/tmp/jibberloo-fuzz-grid-" + std::to_string(::getpid()) + "/Documents";
    plat::Paths::setDocumentsDirectory(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AppsGridNews& grid = AppsGridNews::sharedAppsGridNews();
    const AppsGridNews::Items items = grid.processJSON(text);
    for (size_t i = 0; i < items.size(); ++i) {
        const AppsGridItem& item = *items[i];
        if (!item.appDeviceURL() || item.appDeviceURL()->size() < 4) std::abort();
        if (!item.title() && !item.iconURL()) std::abort();
        if (i > 0 && items[i - 1]->positionInGrid() > item.positionInGrid()) std::abort();
        if (item.giftIconEnabled() && item.price() < 0.0f) std::abort();
        (void)item.getLongAppTitle();
        (void)item.isFreeApp();
        (void)item.appStoreGiftLink();
    }
    return 0;
}

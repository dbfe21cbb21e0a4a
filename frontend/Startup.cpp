#include "frontend/Startup.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"

#include <cstdio>

namespace frontend {

int startApplication(const Options& options) {
    if (!options.documentsDir.empty()) plat::Paths::setDocumentsDirectory(options.documentsDir);
    if (!options.bundleDir.empty()) plat::Paths::setBundleDirectory(options.bundleDir);
    plat::Device::setTablet(options.tablet);
    if (!plat::Paths::ensureDocumentsDirectory()) {
        std::fprintf(stderr, "jibberloo: cannot create the Documents folder %s\n",
                     plat::Paths::documentsDirectory().c_str());
        return 1;
    }
    if (!options.verbose) plat::discardConsoleOutput();
    return 0;
}

} // namespace frontend

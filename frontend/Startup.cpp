#include "frontend/Startup.h"

#include "frontend/ErrorReport.h"
#include "frontend/desktop/DesktopFrontEnd.h"
#include "frontend/headless/HeadlessFrontEnd.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace frontend {

int startApplication(const Options& options) {
    if (!options.headless && (!options.framesDir.empty() || !options.scriptFile.empty() ||
                              !options.micFile.empty() || !options.speakerFile.empty())) {
        std::fprintf(stderr, "jibberloo: --frames, --script, --mic and --speaker need --headless\n");
        return 2;
    }
    if (!options.documentsDir.empty()) plat::Paths::setDocumentsDirectory(options.documentsDir);
    if (!options.bundleDir.empty()) plat::Paths::setBundleDirectory(options.bundleDir);
    plat::Device::setTablet(options.tablet);
    if (!plat::Paths::ensureDocumentsDirectory()) {
        std::fprintf(stderr, "jibberloo: cannot create the Documents folder %s\n",
                     plat::Paths::documentsDirectory().c_str());
        return 1;
    }
    // The defaults file is read now, so that what was wrong with it is said before the
    // console goes quiet; the program goes on with empty defaults.
    if (const std::string& problem = plat::UserDefaults::standard().problem(); !problem.empty())
        std::fprintf(stderr, "jibberloo: %s\n", problem.c_str());
    // So is what kept the settings file out (never a value of it); the features that miss
    // a setting say it again.
    if (const std::string problem = plat::Settings::shared().problem(); !problem.empty())
        std::fprintf(stderr, "jibberloo: %s\n", problem.c_str());
    // Whatever stops the program is still said, on the standard error it started with.
    keepErrorStream();
    if (!options.verbose) plat::discardConsoleOutput();
    std::optional<plat::SeededRandomSource> seeded;
    if (options.seed) {
        seeded.emplace(*options.seed);
        plat::installRandomSource(&*seeded);
    }
    try {
        if (options.headless) {
            runHeadless({options.framesDir, options.scriptFile, options.micFile, options.speakerFile,
                         options.untilSeconds});
        } else {
            runDesktop(options.untilSeconds);
        }
    } catch (const std::exception& error) {
        reportError(error.what());
        plat::installRandomSource(nullptr);
        return 1;
    }
    plat::installRandomSource(nullptr);
    return 0;
}

} // namespace frontend

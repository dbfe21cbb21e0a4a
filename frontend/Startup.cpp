#include "frontend/Startup.h"

#include "frontend/ErrorReport.h"
#include "frontend/QuotedText.h"
#include "frontend/desktop/DesktopFrontEnd.h"
#include "frontend/headless/HeadlessFrontEnd.h"
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/security/CredentialStore.h"
#include "recording/AnimRecordingExportFiles.h"
#include "sharing/RateQuestion.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace frontend {

namespace {

namespace fs = std::filesystem;

// The folder named from the working folder: files and links made inside it are read later
// from elsewhere (a link in Documents/AR names its target from there).
std::string absoluteFolder(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path;
    // ".." is left alone: lexically it would skip a linked folder's real parent.
    for (const fs::path& part : absolute)
        if (part == "..") return absolute.string();
    return absolute.lexically_normal().string();
}

// Makes the Documents folder when missing; what went wrong, in words for the user, or
// nothing.
std::optional<std::string> documentsCreationProblem(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) return std::nullopt;
    return "cannot create the Documents folder " + quotedText(folder) + ": " +
           (error ? error.message() : std::string("a file of that name is in the way"));
}

std::optional<std::string> documentsWritingProblem(const std::string& folder) {
    std::string probe = plat::Paths::appendPathComponent(folder, ".jibberloo-write-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return "cannot write in the Documents folder " + quotedText(folder) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

// The files runs replace whole in Documents, as each writer names them.
bool isWrittenInDocuments(std::string_view name) {
    return AppsGridNews::isWrittenInDocuments(name) || QuorvelNews::isWrittenInDocuments(name) ||
           RateQuestion::isWrittenInDocuments(name) || AnimRecordingExportFiles::isWrittenInDocuments(name);
}

// A run killed while it replaced a file may have left the file's hidden temporary beside
// it (plat::FileReplacement), and one killed while it exported a take the export's work;
// later runs remove them.
void removeKilledRunsTemporaries(const std::string& documents) {
    for (const std::string& file :
         {plat::Paths::userDefaultsFile(), plat::HTTPCookieStorage::defaultPath()}) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        plat::removeLeftoverTemporaries(plat::Paths::deletingLastPathComponent(file),
                                        [&](std::string_view found) { return found == name; });
    }
    plat::removeLeftoverTemporaries(documents, isWrittenInDocuments);
    AnimRecordingExportFiles::removeKilledExportsWork();
}

} // namespace

int startApplication(const Options& options) {
    if (!options.headless && (!options.framesDir.empty() || !options.scriptFile.empty() ||
                              !options.speakerFile.empty() || !options.viewsFile.empty())) {
        reportError("--frames, --script, --speaker and --views need --headless");
        return 2;
    }
    if (!options.documentsDir.empty()) plat::Paths::setDocumentsDirectory(options.documentsDir);
    if (!options.bundleDir.empty()) plat::Paths::setBundleDirectory(options.bundleDir);
    plat::Paths::setDocumentsDirectory(absoluteFolder(plat::Paths::documentsDirectory()));
    plat::Paths::setBundleDirectory(absoluteFolder(plat::Paths::bundleDirectory()));
    plat::Device::setTablet(options.tablet);
    const std::string documents = plat::Paths::documentsDirectory();
    if (const auto problem = documentsCreationProblem(documents)) {
        reportError(*problem);
        return 1;
    }
    // A run that cannot keep its takes, videos and answers says so; the window goes on (the
    // sharing screen says it again when a video cannot be made), a headless run stops.
    if (const auto problem = documentsWritingProblem(documents)) {
        reportError(*problem);
        if (options.headless) return 1;
    }
    removeKilledRunsTemporaries(documents);
    // The defaults file is read now, so that what was wrong with it is said before the
    // console goes quiet; the program goes on with empty defaults.
    if (const std::string& problem = plat::UserDefaults::standard().problem(); !problem.empty())
        reportError(problem);
    // So is what kept the settings file out (never a value of it); the features that miss
    // a setting say it again.
    if (const std::string problem = plat::Settings::shared().problem(); !problem.empty())
        reportError(problem);
    // The keyring is asked now, beside the start, so that the first login or mail need not
    // wait for a session bus that is slow to answer.
    plat::CredentialStore::probeInBackground();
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
                         options.untilSeconds, options.viewsFile});
        } else {
            runDesktop({options.micFile, options.untilSeconds});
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

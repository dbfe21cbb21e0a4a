#include "recording/AnimRecordingExportFiles.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

std::string AnimRecordingExportFiles::documentsFile(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name);
}

std::string AnimRecordingExportFiles::documentsPathAR(const std::string& name) {
    const std::string folder = documentsFile("AR");
    return name.empty() ? folder : plat::Paths::appendPathComponent(folder, name);
}

void AnimRecordingExportFiles::deleteARFolder() {
    std::error_code ignored;
    fs::remove_all(documentsPathAR(), ignored);
}

std::optional<std::string> AnimRecordingExportFiles::resetARFolder() {
    // Links are removed, never followed. A folder that cannot be made fails the export
    // later, at its first file.
    deleteARFolder();
    std::error_code error;
    fs::create_directory(documentsPathAR(), error);
    if (!error) return std::nullopt;
    return "Cannot create the folder " + documentsPathAR() + ": " + error.message();
}

void AnimRecordingExportFiles::removeFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::optional<std::string> AnimRecordingExportFiles::writeAtomically(const std::string& path,
                                                                     const std::vector<uint8_t>& data,
                                                                     plat::Durability durability) {
    int error = 0;
    if (plat::writeFileAtomically(path,
                                  std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                  nullptr, plat::FileAccess::ByUmask, &error, durability))
        return std::nullopt;
    return systemProblem("Cannot write", path, error);
}

bool AnimRecordingExportFiles::readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    // A resized frame picture; far below this even at the tablet's size.
    constexpr size_t kLargestFramePicture = size_t(64) << 20;
    int error = 0;
    const std::optional<std::string> bytes = plat::readRegularFile(path, kLargestFramePicture, &error);
    if (!bytes) {
        errno = error;
        return false;
    }
    data.assign(bytes->begin(), bytes->end());
    return true;
}

std::string AnimRecordingExportFiles::systemProblem(const std::string& what, const std::string& path,
                                                    int error) {
    return what + " " + path + (error ? std::string(": ") + std::strerror(error) : std::string());
}

#include "recording/AnimRecordingExportFiles.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/FolderInUse.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string AnimRecordingExportFiles::documentsFile(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name);
}

std::string AnimRecordingExportFiles::documentsPathAR(const std::string& name) {
    const std::string folder = documentsFile("AR");
    return name.empty() ? folder : plat::Paths::appendPathComponent(folder, name);
}

namespace {

// The claim on the AR folder while this process has one there.
std::mutex gClaimLock;
std::unique_ptr<plat::FolderInUse> gClaim;

// Whether `text` is one or more digits, and at least `least` of them.
bool isNumber(std::string_view text, size_t least = 1) {
    return text.size() >= least &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the AR folder, and this process's claim on it, unless another running copy holds
// it; false when one does. Called with gClaimLock held.
bool removeUnlessAnotherCopyHolds(const std::string& folder) {
    const bool ours = gClaim && gClaim->removeFolder();
    gClaim.reset();
    if (ours || plat::FolderInUse::removeUnclaimed(folder)) return true;
    if (plat::FolderInUse::isClaimed(folder)) return false;
    // Unclaimed, yet not removed: a link or a file stands where the folder should be (it
    // cannot be opened as one), a removal failed part way, or its file system has no locks.
    // No copy holds it, so it is removed as far as it can be (a link itself, never followed).
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return true;
}

} // namespace

void AnimRecordingExportFiles::deleteARFolder() {
    const std::lock_guard<std::mutex> lock(gClaimLock);
    removeUnlessAnotherCopyHolds(documentsPathAR());
}

std::optional<std::string> AnimRecordingExportFiles::resetARFolder() {
    // Links are removed, never followed. Another copy's start may remove the new folder
    // before it is claimed, or another copy make one in its place: it is made again then.
    const std::string folder = documentsPathAR();
    const std::lock_guard<std::mutex> lock(gClaimLock);
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!removeUnlessAnotherCopyHolds(folder))
            return "Another copy of Jibberloo is using " + folder +
                   " for its video; close that copy's share sheet, then try again.";
        error = ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
        if (error == EEXIST) continue;
        if (error) break;
        gClaim = plat::FolderInUse::claim(folder);
        if (gClaim) return std::nullopt;
    }
    if (!error) return std::nullopt; // made, but not claimed: its next reset or deletion removes it
    return systemProblem("Cannot create the folder", folder, error);
}

void AnimRecordingExportFiles::removeKilledExportsWork() {
    plat::FolderInUse::removeUnclaimed(documentsPathAR());
}

std::string AnimRecordingExportFiles::mergedFrameName(int32_t number) {
    return printed("VideoFrame%03d.jpg", int(number));
}

std::string AnimRecordingExportFiles::scaledBackgroundName(const std::string& basePath, double width,
                                                           double height) {
    const fs::path base(basePath);
    const std::string name = base.parent_path().filename().string() + base.filename().string();
    return printed("%s-%.0fx%.0f", name.c_str(), width, height);
}

bool AnimRecordingExportFiles::isWrittenInDocuments(std::string_view name) {
    constexpr std::string_view kFrame = "VideoFrame", kJpeg = ".jpg";
    if (name.starts_with(kFrame) && name.ends_with(kJpeg) && name.size() >= kFrame.size() + kJpeg.size() &&
        isNumber(name.substr(kFrame.size(), name.size() - kFrame.size() - kJpeg.size()), 3))
        return true;
    // "<name>-<width>x<height>"
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash == 0) return false;
    const std::string_view size = name.substr(dash + 1);
    const size_t x = size.find('x');
    return x != std::string_view::npos && isNumber(size.substr(0, x)) && isNumber(size.substr(x + 1));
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

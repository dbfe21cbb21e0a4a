#include "recording/AnimRecordingExportFiles.h"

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
                                                                     const std::vector<uint8_t>& data) {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return systemProblem("Cannot write", path, errno);
    int error = 0;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (!ok) error = errno;
    ok = std::fflush(out) == 0 && ok;
    if (!ok && !error) error = errno;
    ok = std::fclose(out) == 0 && ok;
    if (!ok && !error) error = errno;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
    if (!error) error = errno;
    std::remove(temporary.c_str());
    return systemProblem("Cannot write", path, error);
}

bool AnimRecordingExportFiles::readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    bool ok = std::fseek(in, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(in) : -1;
    ok = ok && size >= 0 && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(size_t(size));
        ok = std::fread(data.data(), 1, data.size(), in) == data.size();
    }
    std::fclose(in);
    return ok;
}

std::string AnimRecordingExportFiles::systemProblem(const std::string& what, const std::string& path,
                                                    int error) {
    return what + " " + path + (error ? std::string(": ") + std::strerror(error) : std::string());
}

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
                                                                     const std::vector<uint8_t>& data) {
    int error = 0;
    if (plat::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                  nullptr, plat::FileAccess::ByUmask, &error))
        return std::nullopt;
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

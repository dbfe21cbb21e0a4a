#include "platform/foundation/Bundle.h"

#include "platform/foundation/Paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace plat {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string resourceFolder(const std::string& directory) {
    const std::string bundle = Paths::bundleDirectory();
    return directory.empty() ? bundle : Paths::appendPathComponent(bundle, directory);
}

bool hasType(const std::string& fileName, const std::string& type) {
    if (type.empty()) return true;
    if (fileName.size() <= type.size() + 1) return false;
    const size_t dot = fileName.size() - type.size() - 1;
    return fileName[dot] == '.' && fileName.compare(dot + 1, std::string::npos, type) == 0;
}

} // namespace

int Bundle::compareFileNames(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const size_t runA = i, runB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            // Compare the values without converting, so that any length of digits works.
            size_t firstA = runA, firstB = runB;
            while (firstA + 1 < i && a[firstA] == '0')
                ++firstA;
            while (firstB + 1 < j && b[firstB] == '0')
                ++firstB;
            const size_t lengthA = i - firstA, lengthB = j - firstB;
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            if (int order = a.compare(firstA, lengthA, b, firstB, lengthB)) return order < 0 ? -1 : 1;
            const size_t runLengthA = i - runA, runLengthB = j - runB;
            if (runLengthA != runLengthB) return runLengthA > runLengthB ? -1 : 1;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::string> Bundle::pathsForResourcesOfType(const std::string& type,
                                                         const std::string& directory) {
    namespace fs = std::filesystem;
    const std::string folder = resourceFolder(directory);
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (hasType(name, type)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareFileNames(a, b) < 0; });
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(Paths::appendPathComponent(folder, name));
    return paths;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& directory) {
    if (name.empty()) return std::nullopt;
    const std::string fileName = type.empty() ? name : name + "." + type;
    const std::string path = Paths::appendPathComponent(resourceFolder(directory), fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

} // namespace plat

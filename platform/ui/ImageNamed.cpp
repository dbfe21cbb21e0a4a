#include "platform/ui/ImageNamed.h"

#include "platform/foundation/Paths.h"

#include <filesystem>
#include <map>

namespace plat {

namespace {

ImageDecoder& decoder() {
    static ImageDecoder installed;
    return installed;
}

std::map<std::string, ImageRef>& cache() {
    static std::map<std::string, ImageRef> images;
    return images;
}

bool isSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

} // namespace

void setImageDecoder(ImageDecoder installed) {
    decoder() = std::move(installed);
    purgeNamedImages();
}

ImageRef imageNamed(const std::string& name, std::string* error) {
    auto fail = [error](std::string why) -> ImageRef {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (auto it = cache().find(name); it != cache().end()) return it->second;
    if (!isSafeRelativeName(name)) return fail("not a resource name");
    const std::string path = Paths::appendPathComponent(Paths::bundleDirectory(), name);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return fail("no such file " + path);
    if (!decoder()) return fail("no image decoder installed");
    std::string why;
    ImageRef image = decoder()(path, why);
    if (!image) return fail(why.empty() ? "cannot decode " + path : why);
    cache().emplace(name, image);
    return image;
}

void purgeNamedImages() {
    cache().clear();
}

} // namespace plat

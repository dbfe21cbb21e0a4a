#include "platform/ui/ImageNamed.h"

#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"

#include <filesystem>
#include <map>

namespace plat {

namespace {

ImageRef decodeWithGraphics(const std::string& path, std::string& error) {
    try {
        return decodeImageFile(path);
    } catch (const ImageError& e) {
        error = e.what();
        return nullptr;
    }
}

ImageDecoder& decoder() {
    static ImageDecoder installed = decodeWithGraphics;
    return installed;
}

struct Named {
    std::string name;
    ImageRef image;
};

// By full path, so a change of bundle folder never serves an old image.
std::map<std::string, Named>& cache() {
    static std::map<std::string, Named> images;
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
    decoder() = installed ? std::move(installed) : ImageDecoder(decodeWithGraphics);
    purgeNamedImages();
}

ImageRef imageNamed(const std::string& name, std::string* error) {
    auto fail = [error](std::string why) -> ImageRef {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!isSafeRelativeName(name)) return fail("not a resource name");
    const std::string path = Paths::appendPathComponent(Paths::bundleDirectory(), name);
    if (auto it = cache().find(path); it != cache().end()) return it->second.image;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return fail("no such file " + path);
    std::string why;
    ImageRef image = decoder()(path, why);
    if (!image) return fail(why.empty() ? "cannot decode " + path : why);
    cache().emplace(path, Named{name, image});
    return image;
}

void purgeNamedImages() {
    cache().clear();
}

std::string nameOfNamedImage(const Image* image) {
    if (!image) return {};
    for (const auto& [path, named] : cache())
        if (named.image.get() == image) return named.name;
    return {};
}

} // namespace plat

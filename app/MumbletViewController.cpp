#include "app/MumbletViewController.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string MumbletViewController::documentsPath(const std::string& relative) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), relative);
}

std::string MumbletViewController::bundlePath(const std::string& resource) {
    return plat::Paths::appendPathComponent(plat::Paths::bundleDirectory(), resource);
}

std::optional<std::string> MumbletViewController::getAboutText() {
    std::string path = bundlePath("AboutBacteria.txt");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !isValidUtf8(text)) return std::nullopt;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3); // byte-order mark
    return text;
}

bool MumbletViewController::isTablet() {
    return plat::Device::userInterfaceIdiom() == plat::UserInterfaceIdiom::Pad;
}

#include "audio/ConvertAudio/ConvertError.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace convertaudio {

ConvertError::ConvertError(std::string operation, int32_t status)
    : std::runtime_error(operation), operation_(std::move(operation)), status_(status) {}

std::string formatStatus(int32_t status) {
    const uint32_t bits = static_cast<uint32_t>(status);
    const char chars[4] = {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    bool printable = true;
    for (char c : chars)
        printable = printable && std::isprint(static_cast<unsigned char>(c));
    char text[32];
    if (printable)
        std::snprintf(text, sizeof text, "'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
    else if (std::labs(static_cast<long>(status)) < 200000)
        std::snprintf(text, sizeof text, "%d", status);
    else
        std::snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

int32_t statusFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kPermissionsError;
    default:
        return kUnspecifiedError;
    }
}

} // namespace convertaudio

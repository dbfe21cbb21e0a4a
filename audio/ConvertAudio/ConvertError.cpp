#include "audio/ConvertAudio/ConvertError.h"

#include "platform/audio/CAXException.h"

#include <cerrno>

namespace convertaudio {

ConvertError::ConvertError(std::string operation, int32_t status)
    : std::runtime_error(operation), operation_(std::move(operation)), status_(status) {}

std::string formatStatus(int32_t status) {
    return plat::CAXException::FormatError(status);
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

#pragma once
// The failure of one conversion step: the step's operation text and a status code in the
// platform's convention (four-character codes such as 'typ?', or small negative numbers).
#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace convertaudio {

using plat::fourCharCode;

// Statuses the conversions report, named as the platform's audio file services name them.
inline constexpr int32_t kFileNotFound = -43;
inline constexpr int32_t kUnspecifiedError = fourCharCode("wht?");
inline constexpr int32_t kUnsupportedFileType = fourCharCode("typ?");
inline constexpr int32_t kUnsupportedDataFormat = fourCharCode("fmt?");
inline constexpr int32_t kPermissionsError = fourCharCode("prm?");
inline constexpr int32_t kInvalidFile = fourCharCode("dta?");

class ConvertError : public std::runtime_error {
  public:
    ConvertError(std::string operation, int32_t status);
    const std::string& operation() const { return operation_; }
    int32_t status() const { return status_; }

  private:
    std::string operation_;
    int32_t status_;
};

// The status as the audio engine prints it: 'abcd' when all four bytes are printable,
// else decimal when its magnitude is below 200000, else hexadecimal.
std::string formatStatus(int32_t status);

// The platform status that matches a failed system call's errno.
int32_t statusFromErrno(int error);

} // namespace convertaudio

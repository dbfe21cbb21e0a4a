#pragma once
// The failure of one conversion step: the step's operation text and a status code in the
// platform's convention (four-character codes such as 'typ?', or small negative numbers).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace convertaudio {

constexpr int32_t fourCC(const char (&code)[5]) {
    return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// Statuses the conversions report, named as the platform's audio file services name them.
inline constexpr int32_t kFileNotFound = -43;
inline constexpr int32_t kUnspecifiedError = fourCC("wht?");
inline constexpr int32_t kUnsupportedFileType = fourCC("typ?");
inline constexpr int32_t kUnsupportedDataFormat = fourCC("fmt?");
inline constexpr int32_t kPermissionsError = fourCC("prm?");
inline constexpr int32_t kInvalidFile = fourCC("dta?");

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

#pragma once
// The audio engine's error: the operation that failed and the status it returned.
//
// Gives: the exception the engine throws where a call fails and catches at its entry
// points, which print errorLine() ("Error: <operation> (<status>)\n") to standard error;
// throwIfAudioError() for a call's status. Leaves out: recovery (the caller decides),
// errors that are not audio statuses.
#include "platform/audio/AudioStatus.h"

#include <exception>
#include <string>

namespace plat {

class CAXException : public std::exception {
  public:
    CAXException(std::string operation, OSStatus status)
        : operation_(std::move(operation)), status_(status) {}

    const char* what() const noexcept override { return operation_.c_str(); }
    const std::string& operation() const { return operation_; }
    OSStatus status() const { return status_; }

    // The status as the engine prints it: the four characters in single quotes when all
    // four bytes are printable ASCII, else the decimal number when its magnitude is
    // below 200000, else "0x" and its eight-or-fewer hex digits.
    static std::string FormatError(OSStatus status);
    // "Error: <operation> (<FormatError(status)>)\n".
    std::string errorLine() const;

  private:
    std::string operation_;
    OSStatus status_;
};

// Throws CAXException(operation, status) unless status is 0.
inline void throwIfAudioError(OSStatus status, const char* operation) {
    if (status != kAudioNoError) throw CAXException(operation, status);
}

} // namespace plat

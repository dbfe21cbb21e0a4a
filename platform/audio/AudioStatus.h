#pragma once
// Status codes of the audio layer.
//
// Gives: the OSStatus every call of the audio queues, devices and files returns: 0 for
// success, else one of the codes below (negative numbers or four printable characters,
// so that a printed status says what went wrong), and fourCharCode() to spell one.
// Leaves out: messages for the codes (CAXException::FormatError prints them), codes of
// other layers.
#include <cstdint>

namespace plat {

using OSStatus = int32_t;

// 'abcd' as a status: the four characters from the most significant byte down.
constexpr OSStatus fourCharCode(const char (&code)[5]) {
    return static_cast<OSStatus>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

inline constexpr OSStatus kAudioNoError = 0;
// A bad argument (a null pointer, an odd byte count, a volume outside 0..1).
inline constexpr OSStatus kAudioParamError = -50;

// Files.
inline constexpr OSStatus kAudioFileNotFoundError = -43;
inline constexpr OSStatus kAudioFilePermissionError = -54;
inline constexpr OSStatus kAudioFileNotOpenError = -38;
inline constexpr OSStatus kAudioFileUnsupportedTypeError = fourCharCode("typ?");
inline constexpr OSStatus kAudioFileInvalidFileError = fourCharCode("dta?");
inline constexpr OSStatus kAudioFileWriteError = fourCharCode("wrt!");

// Formats and devices.
inline constexpr OSStatus kAudioFormatUnsupportedError = fourCharCode("fmt?");
// No such device (no microphone, or the device went away).
inline constexpr OSStatus kAudioDeviceUnavailableError = fourCharCode("!dev");

// Queues.
inline constexpr OSStatus kAudioQueueInvalidBufferError = -66687;
inline constexpr OSStatus kAudioQueueBufferEmptyError = -66686;
inline constexpr OSStatus kAudioQueueDisposedError = -66683;
inline constexpr OSStatus kAudioQueueCannotStartError = -66681;
inline constexpr OSStatus kAudioQueueNoBackendError = -66678;
inline constexpr OSStatus kAudioQueueBufferInQueueError = -66676;

} // namespace plat

/*
 * Reads and writes the length-framed questions and answers a kept worker exchanges over pipes.
 * Blocking loops retry on EINTR until every byte moves. Each length travels as 8 little-endian
 * bytes, and a question's length is checked against the reader's limit before anything is
 * allocated.
 */
#include "platform/foundation/BoundedFrames.h"

#include "platform/foundation/BoundedProcess.h"

#include <cerrno>
#include <unistd.h>

namespace plat {

namespace {

// Reads exactly `length` bytes unless the input ends or fails first; the bytes read.
size_t readFully(int fd, char* into, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, into + done, length - done);
        // An interrupted read is retried; end of input or an error stops early, and the caller
        // tells them apart only by the count returned.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

bool writeFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        // A write that puts zero bytes counts as failure, so the loop cannot spin.
        if (put <= 0) return false;
        bytes += put;
        length -= size_t(put);
    }
    return true;
}

} // namespace

std::array<char, kFrameLengthBytes> encodeFrameLength(uint64_t length) {
    std::array<char, kFrameLengthBytes> bytes{};
    for (size_t i = 0; i < kFrameLengthBytes; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return bytes;
}

uint64_t decodeFrameLength(const std::array<char, kFrameLengthBytes>& bytes) {
    uint64_t length = 0;
    for (size_t i = 0; i < kFrameLengthBytes; ++i)
        length |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return length;
}

QuestionRead readFramedQuestion(int fd, std::string& question, size_t most) {
    std::array<char, kFrameLengthBytes> lengthBytes{};
    const size_t got = readFully(fd, lengthBytes.data(), lengthBytes.size());
    // No length bytes at all means the input ended between questions; a partial length is Broken.
    if (got == 0) return QuestionRead::NoMore;
    if (got < lengthBytes.size()) return QuestionRead::Broken;
    const uint64_t length = decodeFrameLength(lengthBytes);
    // Checked before resize, so an oversized length allocates nothing.
    if (length > most) return QuestionRead::Broken;
    question.resize(size_t(length));
    return readFully(fd, question.data(), question.size()) == question.size() ? QuestionRead::Asked
                                                                              : QuestionRead::Broken;
}

bool writeFramedAnswer(int fd, std::string_view answer) {
    const auto length = encodeFrameLength(answer.size());
    return writeFully(fd, length.data(), length.size()) && writeFully(fd, answer.data(), answer.size());
}

bool writeReadyByte(int fd) {
    return writeFully(fd, &kReadyByte, 1);
}

} // namespace plat

#pragma once
// The frames of the questions a kept worker is asked one after another (BoundedWorker in
// BoundedProcess.h), and the worker's side of them: each question and each answer is its
// length in 8 bytes, little-endian, then its bytes, so that a worker knows where one
// question ends without its input ending.
//
// Gives: the length's bytes both ways; reading one question from a descriptor, refusing one
// longer than the reader takes before reading it; writing one answer whole, and the ready
// byte that comes before the first question. Leaves out:
// descriptors that do not block (these wait for every byte).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr size_t kFrameLengthBytes = 8;

std::array<char, kFrameLengthBytes> encodeFrameLength(uint64_t length);
uint64_t decodeFrameLength(const std::array<char, kFrameLengthBytes>& bytes);

enum class QuestionRead {
    Asked,  // `question` holds it
    NoMore, // the input ended where a question would have begun
    Broken, // it ended inside one, could not be read, or said it was longer than `most`
};

// Reads the next question from `fd` (blocking) into `question`.
QuestionRead readFramedQuestion(int fd, std::string& question, size_t most);

// Writes `answer` framed to `fd` (blocking); false when it could not be written whole.
bool writeFramedAnswer(int fd, std::string_view answer);

// Says the worker is ready for its first question (kReadyByte, BoundedProcess.h), on `fd`.
bool writeReadyByte(int fd);

} // namespace plat

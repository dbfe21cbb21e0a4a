#include "audio/ConvertAudio/ReplacedFile.h"

#include "audio/ConvertAudio/ConvertError.h"

#include <cerrno>
#include <string_view>

namespace convertaudio {

ReplacedFile::ReplacedFile(std::string finalPath, const char* operation)
    : file_(std::move(finalPath), plat::FileAccess::ByUmask, plat::Durability::Scratch) {
    check(file_.ok(), operation);
}

void ReplacedFile::write(const void* data, size_t size, const char* operation) {
    check(file_.write(std::string_view(static_cast<const char*>(data), size)), operation);
}

void ReplacedFile::commit(const char* operation) {
    check(file_.commit(), operation);
}

void ReplacedFile::check(bool done, const char* operation) const {
    if (done) return;
    // The caller reads why a write failed from errno.
    errno = file_.error();
    throw ConvertError(operation, statusFromErrno(file_.error()));
}

} // namespace convertaudio

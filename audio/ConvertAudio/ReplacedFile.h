#pragma once
// An output file put in place of its final path only once complete, through the platform's
// one writer of replaced files (plat::FileReplacement): a failed conversion, or a process
// killed during one, leaves no partial file and keeps whatever was there before. Outputs
// are made again whenever they are needed, so they are left to the system's write-back.
// Failures become ConvertError(operation, status).
#include "platform/foundation/FileReplacement.h"

#include <cstddef>
#include <string>

namespace convertaudio {

class ReplacedFile {
  public:
    // Opens the new file in the output's folder; throws ConvertError(operation, status).
    ReplacedFile(std::string finalPath, const char* operation);

    int fd() const { return file_.fd(); }
    // Writes all of `size` bytes at the current offset; throws ConvertError(operation, status).
    void write(const void* data, size_t size, const char* operation);
    // Puts the whole file in place of the final path; throws ConvertError(operation, status).
    void commit(const char* operation);

  private:
    void check(bool done, const char* operation) const;

    plat::FileReplacement file_;
};

} // namespace convertaudio

#pragma once
// An output file written beside its final path and moved over it only once complete, so
// that a failed conversion leaves no partial file and keeps whatever was there before.
#include <string>

namespace convertaudio {

class ReplacedFile {
  public:
    // Creates the scratch file in the output's folder; throws ConvertError(operation, status).
    ReplacedFile(std::string finalPath, const char* operation);
    ~ReplacedFile(); // removes the scratch file unless committed
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    int fd() const { return fd_; }
    const std::string& scratchPath() const { return scratchPath_; }
    // Writes all of `size` bytes at the current offset; throws ConvertError(operation, status).
    void write(const void* data, size_t size, const char* operation);
    // Closes the scratch file and renames it over the final path.
    void commit(const char* operation);

  private:
    std::string finalPath_;
    std::string scratchPath_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace convertaudio

#include "platform/graphics/backends/turbojpeg/TurboJpeg.h"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace plat::turbojpeg {
namespace {

struct CompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

} // namespace

std::vector<uint8_t> encodeJpeg(const Image& image, int quality) {
    std::unique_ptr<void, CompressorDeleter> compressor(tjInitCompress());
    if (!compressor) throw std::runtime_error(tjGetErrorStr2(nullptr));
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    // The pixel bytes lie R, G, B, A in memory whatever the machine's byte order.
    const int status =
        tjCompress2(compressor.get(), reinterpret_cast<const unsigned char*>(image.pixels()), image.width(),
                    0, image.height(), TJPF_RGBX, &output, &outputSize, TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, BufferDeleter> owned(output);
    if (status != 0) throw std::runtime_error(tjGetErrorStr2(compressor.get()));
    return std::vector<uint8_t>(output, output + outputSize);
}

} // namespace plat::turbojpeg

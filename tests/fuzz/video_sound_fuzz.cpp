// Sound files as the video encoder driver reads them (the export's AAC in a CAF file, whose
// packet table the driver reads for the encoder's priming): any bytes either become the
// video's sound or fail the run with status 1, never a crash.
#include "platform/graphics/ImageCodec.h"
#include "tests/fuzz/ScratchFile.h"
#include "tests/support/ffmpeg/EncoderRun.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// A folder with one small frame; the sound goes beside it.
const std::string& folder() {
    // Never destroyed, so the removal at exit can still name it.
    static const std::string& dir = *new std::string([] {
        const std::string d = "/tmp/jibberloo-fuzz-" + std::to_string(::getpid()) + "-sound";
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(folder()); });
        plat::Image frame(16, 16);
        plat::writeJpegFile(frame, d + "/F_0000.jpg", 0.8);
        return d;
    }());
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = folder();
    if (!fuzzsupport::writeScratch(dir + "/sound.caf", data, size)) return 0;
    const int status = encoderrun::run(
        encoderrun::exportArguments(dir + "/sound.caf", dir + "/F_%04d.jpg", "16x16", dir + "/out.mp4"));
    if (status != 0 && status != 1) __builtin_trap();
    if (status == 0 && !std::filesystem::exists(dir + "/out.mp4")) __builtin_trap();
    return 0;
}

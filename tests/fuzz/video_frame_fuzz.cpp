// Frame files as the video encoder driver reads them (the export's frames come from the
// bundle and from image caches kept in Documents): any bytes either become one encoded
// frame or fail the run with status 1, never a crash.
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/media/FFmpegDriver.h"
#include "tests/fuzz/ScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder with one second of silence as AAC in CAF; the frame goes beside it.
const std::string& folder() {
    // Never destroyed, so the removal at exit can still name it.
    static const std::string& dir = *new std::string([] {
        const std::string d = "/tmp/jibberloo-fuzz-" + std::to_string(::getpid()) + "-video";
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(folder()); });
        std::vector<uint8_t> wav = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                    'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                    1,   0,   0x11, 0x2b, 0,   0,   0x22, 0x56, 0,    0,   2,
                                    0,   16,  0,    'd',  'a', 't', 'a',  0x22, 0x56, 0,   0};
        wav.resize(wav.size() + 22050, 0);
        const uint32_t riff = uint32_t(wav.size() - 8);
        for (int i = 0; i < 4; ++i)
            wav[4 + i] = uint8_t(riff >> (8 * i));
        fuzzsupport::writeScratch(d + "/sound.wav", wav.data(), wav.size());
        if (!ConvertAudioUtils::ConvertToAAC(d + "/sound.wav", d + "/sound.caf")) __builtin_trap();
        return d;
    }());
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = folder();
    if (!fuzzsupport::writeScratch(dir + "/F_0000.jpg", data, size)) return 0;
    std::string args[] = {"ffmpeg",
                          "-i",
                          dir + "/sound.caf",
                          "-f",
                          "image2",
                          "-r",
                          "10",
                          "-i",
                          dir + "/F_%04d.jpg",
                          "-r",
                          "10",
                          "-acodec",
                          "copy",
                          "-b",
                          "400000",
                          "-s",
                          "64x96",
                          "-y",
                          dir + "/out.mp4"};
    char* argv[19];
    for (int i = 0; i < 19; ++i)
        argv[i] = args[i].data();
    const int status = main_ffmpeg(19, argv, nullptr);
    if (status != 0 && status != 1) __builtin_trap();
    if (status == 0 && !std::filesystem::exists(dir + "/out.mp4")) __builtin_trap();
    return 0;
}

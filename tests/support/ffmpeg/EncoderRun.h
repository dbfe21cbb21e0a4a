#pragma once
// The encoder driver's one accepted argument vector (sound, numbered frames, size, output)
// and a run of the driver on a vector of strings, for the tests and fuzz targets that
// call it directly.
#include "platform/media/FFmpegDriver.h"

#include <string>
#include <utility>
#include <vector>

namespace encoderrun {

inline std::vector<std::string> exportArguments(const std::string& sound, const std::string& pattern,
                                                const std::string& size, const std::string& output) {
    return {"ffmpeg", "-i",      sound,  "-f", "image2", "-r", "10", "-i", pattern, "-r",
            "10",     "-acodec", "copy", "-b", "400000", "-s", size, "-y", output};
}

inline int run(std::vector<std::string> args, FFmpegProgressFunction progress = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return main_ffmpeg(int(argv.size()), argv.data(), std::move(progress));
}

} // namespace encoderrun

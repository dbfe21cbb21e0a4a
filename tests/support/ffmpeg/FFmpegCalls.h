#pragma once
// What the program asked of the video encoder: the argument vector of every run of
// main_ffmpeg since the last forget(), in order. The runs themselves go on to the driver.
// Only in test programs that name jib_test_ffmpeg_calls in LIBS.txt.
#include <string>
#include <vector>

namespace ffmpegcalls {

std::vector<std::vector<std::string>> runs();
void forget();

} // namespace ffmpegcalls
